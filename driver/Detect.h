#pragma once

#include "driver/Models.h"
#include "driver/TDPrinter.h"
#include "link/SerialDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// Finding the family and the speed of the printer on a port by itself. The search sends nothing
// but the handshakes' own bytes: 00 probes, the identification request and, to a printer that has
// identified itself as an RT-37, its protocol switch there and back.

// One try: a family's handshake at one speed.
struct DetectAttempt {
    std::uint8_t family = FamilyNumber(Family::KVD);
    std::uint32_t speed = 115200;
    bool operator==(const DetectAttempt&) const = default;
};

// The speeds in the order a printer is most likely found at: the factory speeds first.
constexpr std::array<std::uint32_t, 8> DetectSpeeds{115200, 57600, 9600, 19200, 38400, 4800, 2400, 1200};

// The search at each speed runs the KVD family's handshake: a printer that speaks the link
// protocol (a KVD printer, an RT-37 left switched on) answers its probe, and any other answers the
// identification request that follows the unanswered probes (an RT-21 is woken by the probes' 00
// bytes). A printer heard to be of another family is then identified by its own family's
// handshake at that speed, once in a search, so that the family reported is one that connects.
constexpr std::uint8_t ListeningFamily = FamilyNumber(Family::KVD);
constexpr std::size_t MaxConfirmations = 1;

// The attempts a search makes on a port where nothing identifies itself: the preferred one first, then the
// listening handshake at every speed.
std::vector<DetectAttempt> DetectPlan(const std::optional<DetectAttempt>& preferred);

// How long an attempt may take. The handshake is given its waits and the wire time of its bytes
// at the attempt's speed as they add up on a line that answers nothing or answers garbage, and is
// stopped there; the attempt then ends within the stop's own latency (one wait slice, the longest
// pause of a handshake, the RT-37's switch back and closing the port).
std::uint32_t AttemptBudgetMs(const DetectAttempt& attempt);
std::uint32_t AttemptLimitMs(const DetectAttempt& attempt);
// The most a search may take on a port where nothing identifies itself (silent, or any noise), and
// whatever answers on it.
std::uint32_t SilentPortLimitMs(const std::optional<DetectAttempt>& preferred);
std::uint32_t DetectLimitMs(const std::optional<DetectAttempt>& preferred);
// The figure to state: with the slowest preferred attempt, so it holds whatever was preferred.
std::uint32_t DetectWorstCaseMs();

struct DetectedPrinter {
    std::uint8_t family = 0; // the family whose own handshake identified the printer
    std::uint32_t speed = 0;
    std::string name; // as the printer identified itself
    std::uint16_t firmware = 0;
    const PrinterModel* model = nullptr; // null: a name that fits no model
    bool linkProtocol = false;           // it answered the probe in the link protocol
};

enum class DetectEnd { Found, NothingFound, Cancelled, PortFailed };

struct DetectResult {
    DetectEnd end = DetectEnd::NothingFound;
    std::optional<DetectedPrinter> printer; // with Found
    PortError portError = PortError::None;  // with PortFailed
    std::size_t attempts = 0;               // attempts begun
};

struct DetectWatch {
    // Before each attempt: which, its number, and how many the search has planned so far.
    std::function<void(const DetectAttempt& attempt, std::size_t number, std::size_t planned)> trying;
    // Asked between attempts and, through the port's stop check, during their waits.
    std::function<bool()> cancelled;
};

// Searches the port. The printer must not be connected; its identification area holds what the
// printer found said. A port that cannot be opened ends the search at once: no speed can help.
DetectResult DetectPrinter(TDPrinter& printer, std::string_view port,
                           const std::optional<DetectAttempt>& preferred, const DetectWatch& watch = {});

// A bound in seconds, rounded up to the tenth: "25.1 s".
std::string BoundText(std::uint32_t ms);

// "KVD-730", or for a name that fits no model: unknown model "Foo 9000".
std::string DetectedModelText(const DetectedPrinter& printer);

// A printer of a name that fits no model is reported in the family whose handshake identified it;
// these are the other families whose handshakes a printer answering that way may belong to (an
// RT-21 is known by its name alone), for the operator to try when that family's pages do not fit.
std::vector<std::uint8_t> OtherFamiliesToTry(const DetectedPrinter& printer);

} // namespace quillset
