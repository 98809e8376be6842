#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillset {

// The printer families: each has a handshake, a link protocol, tables and firmware gates of its
// own. The numbers are the family's on the command line (--family), in stored files, in the
// preferences and in JSON, and the index of the window's Printer list: they never change.
enum class Family : std::uint8_t {
    RT21 = 0,
    RT37 = 1,
    MVT26 = 2,
    KVD = 3,
};
constexpr std::uint8_t FamilyCount = 4;

constexpr std::uint8_t FamilyNumber(Family family) {
    return static_cast<std::uint8_t>(family);
}

// The family a number names, or none for a number no family has.
std::optional<Family> FamilyOfNumber(int number);

// How the handshake reaches the identification.
enum class Handshake : std::uint8_t {
    WakeThenIdentify,  // a wake-up pair, then the identification, of one exact name
    ProbeOrSwitchOn,   // a link probe; the link protocol switched on when none answers
    Identify,          // the identification alone
    ProbeThenIdentify, // a link probe, then the identification in plain bytes
};

// The link protocol as the family has it.
enum class LinkProtocol : std::uint8_t {
    None,       // plain bytes only
    SwitchedOn, // on for the connection, switched off again at its end
    Answered,   // the printer answers a probe in it by itself
};

// Where the identification keeps the feature bits.
enum class FeatureLayout : std::uint8_t {
    Older,
    Kvd,
};

// How the printer keeps its settings of its own.
enum class SettingsKind : std::uint8_t {
    None,
    Registers, // the RT-37's option registers
    Blocks,    // the KVD family's numbered settings blocks
};

// From which firmware version a command is offered; a gate that is not offered never opens, so no
// version the printer reports can stand for "never".
struct FirmwareGate {
    bool offered = false;
    std::uint16_t from = 0;

    constexpr bool OpensAt(std::uint16_t firmware) const { return offered && firmware >= from; }
};
constexpr FirmwareGate Never{};
constexpr FirmwareGate Always{true, 0};
constexpr FirmwareGate FromFirmware(std::uint16_t firmware) {
    return {true, firmware};
}

struct FamilyTraits {
    Family family;
    std::string_view label;       // as the window's Printer list names it
    std::string_view settingsKey; // in a settings file; empty for a family without settings
    std::string_view storedName;  // the window's preferences keep the family by it
    Handshake handshake;
    LinkProtocol link;
    FeatureLayout features;
    bool knownByNameAlone; // its handshake takes one exact name, so only that name is this family
    bool readsLinkStatus;  // answers the link's status request
    std::span<const std::uint8_t> speedCodes; // ESC S's byte per serial speed; empty: none
    std::span<const std::uint8_t> battery;    // voltage thresholds of 10%..100%; empty: none
    SettingsKind settings;
    // The printer names whose setup page the window shows for this family.
    std::span<const std::string_view> setupNames;
    bool switchesInIdentification; // the switches' settings come with the identification
    std::uint8_t smartCardChannel; // the link channel of its smart card reader
    bool threeTracksByFeature;     // reads a third track only with the 3-track feature
    FirmwareGate clock;
    FirmwareGate shortSerial;
    FirmwareGate serial;
    FirmwareGate registers;
    FirmwareGate generalBlock;
    FirmwareGate bluetoothBlock;
    FirmwareGate wifiBlock;
    FirmwareGate barcodePrint;
    FirmwareGate magCardRead;
    FirmwareGate magCardExtended;
};

std::span<const FamilyTraits> Families();
const FamilyTraits& TraitsOf(Family family);

// The family as the window's Printer list names it, or "unknown family" for another number.
std::string_view FamilyLabel(std::uint8_t family);

} // namespace quillset
