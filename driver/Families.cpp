/*
 * Holds the fixed table of what sets each printer family apart (handshake, link protocol,
 * settings, firmware gates) and answers lookups into it. A family's number is its row index, so
 * lookups are plain array accesses with a range check in front. Compile-time checks tie the row
 * count, the row order and the stored keys together, so a table that breaks these rules does not
 * build. The table is constant, so callers share it through references and spans without any setup
 * call or locking.
 */
#include "driver/Families.h"

#include "driver/BarcodeTables.h"
#include "driver/CardReaderTables.h"
#include "driver/InformationTables.h"
#include "link/LinkProtocol.h"

#include <array>

namespace quillset {

namespace {

// An empty span, for the rows whose family has no setup page names; a loop over it runs zero
// times.
constexpr std::span<const std::string_view> NoNames{};

// One row a family: a new family, or a quirk of one, is told here and nowhere else.
constexpr auto Table = std::to_array<FamilyTraits>({
    {
        .family = Family::RT21,
        .label = "RT-21",
        .settingsKey = {},
        .storedName = "RT-21",
        .handshake = Handshake::WakeThenIdentify,
        .link = LinkProtocol::None,
        .features = FeatureLayout::Older,
        .knownByNameAlone = true,
        .readsLinkStatus = false,
        .speedCodes = {},
        .battery = RT21Battery,
        .settings = SettingsKind::None,
        .setupNames = NoNames,
        .switchesInIdentification = false,
        .smartCardChannel = ChannelSmartCard,
        .threeTracksByFeature = false,
        .clock = Never,
        .shortSerial = FromFirmware(RT21ShortSerialFirmware),
        .serial = FromFirmware(SerialFirmware),
        .registers = Never,
        .generalBlock = Never,
        .bluetoothBlock = Never,
        .wifiBlock = Never,
        .barcodePrint = FromFirmware(BarcodeRT21Firmware),
        .magCardRead = FromFirmware(MagCardRT21Firmware),
        .magCardExtended = FromFirmware(MagCardExtendedFirmware),
    },
    {
        .family = Family::RT37,
        .label = "RT-37",
        .settingsKey = "RT-37",
        .storedName = "RT-37",
        .handshake = Handshake::ProbeOrSwitchOn,
        .link = LinkProtocol::SwitchedOn,
        .features = FeatureLayout::Older,
        .knownByNameAlone = false,
        .readsLinkStatus = true,
        .speedCodes = RT37SpeedCodes,
        .battery = RT37Battery,
        .settings = SettingsKind::Registers,
        .setupNames = RT37SetupNames,
        .switchesInIdentification = false,
        .smartCardChannel = ChannelSmartCard,
        .threeTracksByFeature = false,
        .clock = Always,
        .shortSerial = Always,
        .serial = Always,
        .registers = Always,
        .generalBlock = Never,
        .bluetoothBlock = Never,
        .wifiBlock = Never,
        .barcodePrint = Always,
        .magCardRead = Always,
        .magCardExtended = Always,
    },
    {
        .family = Family::MVT26,
        .label = "MVT-26",
        .settingsKey = {},
        .storedName = "MVT-26",
        .handshake = Handshake::Identify,
        .link = LinkProtocol::None,
        .features = FeatureLayout::Older,
        .knownByNameAlone = false,
        .readsLinkStatus = false,
        .speedCodes = {},
        .battery = {},
        .settings = SettingsKind::None,
        .setupNames = NoNames,
        .switchesInIdentification = false,
        .smartCardChannel = ChannelSmartCard,
        .threeTracksByFeature = true,
        .clock = Never,
        .shortSerial = Never,
        .serial = FromFirmware(SerialFirmware),
        .registers = Never,
        .generalBlock = Never,
        .bluetoothBlock = Never,
        .wifiBlock = Never,
        .barcodePrint = Always,
        .magCardRead = Always,
        .magCardExtended = FromFirmware(MagCardExtendedFirmware),
    },
    {
        .family = Family::KVD,
        .label = "KVD-630 / KVD-730 / RT-48/ZR-4400",
        .settingsKey = "KVD",
        .storedName = "KVD-730",
        .handshake = Handshake::ProbeThenIdentify,
        .link = LinkProtocol::Answered,
        .features = FeatureLayout::Kvd,
        .knownByNameAlone = false,
        .readsLinkStatus = false,
        .speedCodes = KvdSpeedCodes,
        .battery = {},
        .settings = SettingsKind::Blocks,
        .setupNames = KvdSetupNames,
        .switchesInIdentification = true,
        .smartCardChannel = ChannelContactless,
        .threeTracksByFeature = false,
        .clock = FromFirmware(KvdClockFirmware),
        .shortSerial = Never,
        .serial = Always,
        .registers = Never,
        .generalBlock = FromFirmware(KvdGeneralBlockFirmware),
        .bluetoothBlock = FromFirmware(KvdBluetoothFirmware),
        .wifiBlock = FromFirmware(KvdWifiFirmware),
        .barcodePrint = Always,
        .magCardRead = Always,
        .magCardExtended = FromFirmware(MagCardExtendedFirmware),
    },
});
// FamilyOfNumber accepts numbers by FamilyCount while the lookups index by the table's size. Were
// the table one row short, the highest number would be accepted and then quietly get another
// family's row from TraitsOf.
static_assert(Table.size() == FamilyCount);

// Compares each row's family number with its index: MVT26 is 2, so it must stand third. Swapping
// two rows makes this false and stops the build.
constexpr bool RowsInNumberOrder() {
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (FamilyNumber(Table[i].family) != i)
            return false;
    return true;
}
static_assert(RowsInNumberOrder(), "TraitsOf finds a family's row by its number");

// What a new row must say for the front ends and the stored files to find it again.
constexpr bool RowsComplete() {
    for (const FamilyTraits& row : Table) {
        // The key must be present exactly when the family has settings, hence the == against
        // empty(). For MVT-26, hasSettings is false and the key is empty, so false == true does
        // not reject the row; a key given there would. The speed codes follow the same rule, with
        // one code per entry of SerialSpeeds.
        const bool hasSettings = row.settings != SettingsKind::None;
        // The serial speed is a setting of every family with settings, so each needs its codes.
        if (row.label.empty() || row.storedName.empty() || hasSettings == row.settingsKey.empty() ||
            hasSettings != (row.speedCodes.size() == SerialSpeeds.size()))
            return false;
        // Rows are told apart by address, so a row is not compared with itself. Settings keys are
        // compared only for a row with settings, because RT-21 and MVT-26 both have an empty key
        // and would otherwise count as duplicates.
        for (const FamilyTraits& other : Table)
            if (&other != &row &&
                (other.storedName == row.storedName || (hasSettings && other.settingsKey == row.settingsKey)))
                return false;
    }
    return true;
}
static_assert(RowsComplete(), "a family without a label, a stored name or its settings' key and speeds");

} // namespace

// Takes an int so that the range is checked before narrowing: 256 gives no family, where a cast to
// eight bits first would turn it into 0, the RT-21.
std::optional<Family> FamilyOfNumber(int number) {
    if (number < 0 || number >= FamilyCount)
        return std::nullopt;
    return static_cast<Family>(number);
}

// The span refers to the static table, so it stays valid for the whole run; index i is family
// number i.
std::span<const FamilyTraits> Families() {
    return Table;
}

// A family word no family has is refused where it is set; were one ever to come, it gets the
// last row, as the handshake has always given any family it did not name the KVD family's.
const FamilyTraits& TraitsOf(Family family) {
    // The number is unsigned, so the upper bound is the only check needed. A value of 7 yields the
    // KVD row, which the order check keeps last.
    return FamilyNumber(family) < Table.size() ? Table[FamilyNumber(family)] : Table.back();
}

// Unlike TraitsOf, an unknown number does not borrow the last row here: 4 gives "unknown family",
// not the KVD label. Both results view static text, so the caller may keep them.
std::string_view FamilyLabel(std::uint8_t family) {
    return family < Table.size() ? Table[family].label : std::string_view("unknown family");
}

} // namespace quillset
