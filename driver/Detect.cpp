// The search for the family and the speed of the printer on a port.
#include "driver/Detect.h"

#include "driver/ConnectionTables.h"
#include "link/Clock.h"
#include "link/LinkProtocol.h"
#include "link/Tserial.h"

#include <algorithm>
#include <numeric>

namespace quillset {

namespace {

// Opening, configuring and closing a port; a USB adapter takes some milliseconds for each.
constexpr std::uint32_t PortOpenCloseMs = 50;
// The longest pause a handshake makes between two waits on the port (the settle pause, the
// RT-21's wake-up pause, a refused frame's pause): after a stop at most one of them passes.
constexpr std::uint32_t LongestPauseMs = std::max({HandshakeSettleMs, DefaultTimeBase / 10, RefusedPauseMs});
// The ProtocolOffPacket as a frame.
constexpr std::size_t SwitchBackBytes = HeaderSize + ProtocolOffPacket.size();

// The most one read of the port may take: its wait, the rest's time on the wire where garbage from
// a printer at another speed began a reply within it, and one more system read and pause begun
// just before the deadline (where the port's own timeouts end a read, the deadline does not).
std::uint32_t ReadMs(std::size_t bytes, std::uint32_t timeoutMs, std::uint32_t speed) {
    const auto perByte = static_cast<std::uint32_t>(bytes) * PrinterReadTimeoutsAt(speed).perByteMs;
    return timeoutMs + ReplyRestMs(bytes, speed) + Tserial::ReadTotalConstantMs + perByte +
           Tserial::PartialReadPauseMs;
}

std::uint32_t DrainMs(std::uint32_t speed) {
    return ReadMs(1, DrainReadMs, speed);
}

std::uint32_t IdentifyRawMs(std::uint32_t replyMs, std::uint32_t speed) {
    return WireMs(IdentifyCommand.size(), speed) + ReadMs(IdentificationSize, replyMs, speed);
}

std::uint32_t ProbesMs(std::size_t probeBytes, std::uint32_t speed) {
    return ProbeAttempts * (WireMs(probeBytes, speed) + ReadMs(HeaderSize, ProbeReplyMs, speed));
}

// A framed identification request that no acknowledgement answers: the wait for one, and the
// pause after it. A printer that acknowledges sends its identification in far less.
std::uint32_t IdentifyFramedMs(std::uint32_t speed) {
    const std::size_t frame = HeaderSize + IdentifyCommand.size();
    return WireMs(frame, speed) +
           ReadMs(HeaderSize, FrameTimeoutMs + WireMs(frame + HeaderSize, speed), speed) + RefusedPauseMs;
}

std::uint32_t FamilyHandshakeMs(std::uint8_t family, std::uint32_t speed) {
    switch (TraitsOf(static_cast<Family>(family)).handshake) {
    case Handshake::WakeThenIdentify:
        return WireMs(WakeUpPair.size(), speed) + DefaultTimeBase / 10 + DrainMs(speed) +
               IdentifyRawMs(RT21IdentifyMs, speed);
    case Handshake::ProbeOrSwitchOn:
        return ProbesMs(RT37Probe.size(), speed) + WireMs(ProtocolOnPacket.size(), speed) + DrainMs(speed) +
               IdentifyFramedMs(speed);
    case Handshake::Identify:
        return DrainMs(speed) + IdentifyRawMs(IdentifyMs, speed);
    case Handshake::ProbeThenIdentify:
        break;
    }
    return ProbesMs(KVDProbe.size(), speed) + DrainMs(speed) + IdentifyRawMs(IdentifyMs, speed);
}

std::uint32_t SlowestAttemptMs() {
    std::uint32_t slowest = 0;
    for (std::uint8_t family = 0; family < FamilyCount; ++family)
        for (const std::uint32_t speed : DetectSpeeds)
            slowest = std::max(slowest, AttemptLimitMs({family, speed}));
    return slowest;
}

std::uint32_t SlowestAtSpeed(std::uint32_t speed) {
    std::uint32_t slowest = 0;
    for (std::uint8_t family = 0; family < FamilyCount; ++family)
        slowest = std::max(slowest, AttemptLimitMs({family, speed}));
    return slowest;
}

// A name of bytes that happened to be text at another speed is no printer: a printer's name
// begins with a letter or digit and its firmware version has three digits.
bool LooksIdentified(const TDPrinter& printer) {
    const std::string name = printer.PrinterName();
    const auto first = name.empty() ? 0 : static_cast<unsigned char>(name.front());
    const bool namePlausible =
        (first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    return namePlausible && printer.FirmwareVersion() <= 999;
}

bool Asked(const DetectWatch& watch) {
    return watch.cancelled && watch.cancelled();
}

} // namespace

std::vector<DetectAttempt> DetectPlan(const std::optional<DetectAttempt>& preferred) {
    std::vector<DetectAttempt> plan;
    if (preferred)
        plan.push_back(*preferred);
    for (const std::uint32_t speed : DetectSpeeds) {
        const DetectAttempt listening{ListeningFamily, speed};
        if (!preferred || *preferred != listening)
            plan.push_back(listening);
    }
    return plan;
}

std::uint32_t AttemptBudgetMs(const DetectAttempt& attempt) {
    return HandshakeSettleMs + DrainMs(attempt.speed) + FamilyHandshakeMs(attempt.family, attempt.speed);
}

std::uint32_t AttemptLimitMs(const DetectAttempt& attempt) {
    return AttemptBudgetMs(attempt) + IdleSliceMs + LongestPauseMs + WireMs(SwitchBackBytes, attempt.speed) +
           PortOpenCloseMs;
}

std::uint32_t SilentPortLimitMs(const std::optional<DetectAttempt>& preferred) {
    const std::vector<DetectAttempt> plan = DetectPlan(preferred);
    return std::accumulate(
        plan.begin(), plan.end(), std::uint32_t{0},
        [](std::uint32_t sum, const DetectAttempt& attempt) { return sum + AttemptLimitMs(attempt); });
}

// Confirmations are at most MaxConfirmations, each at a speed of the plan.
std::uint32_t DetectLimitMs(const std::optional<DetectAttempt>& preferred) {
    std::uint32_t slowestConfirmation = 0;
    for (const std::uint32_t speed : DetectSpeeds)
        slowestConfirmation = std::max(slowestConfirmation, SlowestAtSpeed(speed));
    return SilentPortLimitMs(preferred) + static_cast<std::uint32_t>(MaxConfirmations) * slowestConfirmation;
}

std::uint32_t DetectWorstCaseMs() {
    return DetectLimitMs(std::nullopt) + SlowestAttemptMs();
}

DetectResult DetectPrinter(TDPrinter& printer, std::string_view port,
                           const std::optional<DetectAttempt>& preferred, const DetectWatch& watch) {
    DetectResult result;
    std::vector<DetectAttempt> plan = DetectPlan(preferred);
    std::vector<DetectAttempt> tried;
    std::size_t confirmations = 0;
    for (std::size_t next = 0; next < plan.size(); ++next) {
        const DetectAttempt attempt = plan[next];
        if (Asked(watch)) {
            result.end = DetectEnd::Cancelled;
            break;
        }
        if (std::find(tried.begin(), tried.end(), attempt) != tried.end())
            continue;
        tried.push_back(attempt);
        ++result.attempts;
        if (watch.trying)
            watch.trying(attempt, result.attempts, plan.size());

        const Millis stopAt = NowMs() + AttemptBudgetMs(attempt);
        printer.SetStopCheck([&watch, stopAt] { return NowMs() >= stopAt || Asked(watch); });
        const bool identified = printer.IdentifyOn(attempt.family, port, attempt.speed);
        printer.SetStopCheck({});
        if (printer.LastConnectError() == ConnectError::PortFailed) {
            result.end = DetectEnd::PortFailed;
            result.portError = printer.LastPortError();
            break;
        }
        if (!identified || !LooksIdentified(printer))
            continue;
        const PrinterModel* model = ModelOfPrinterName(printer.PrinterName());
        if (!model || FamilyNumber(model->family) == attempt.family) {
            result.end = DetectEnd::Found;
            result.printer = DetectedPrinter{
                attempt.family, attempt.speed,           printer.PrinterName(), printer.FirmwareVersion(),
                model,          printer.LinkProtocolOn()};
            return result;
        }
        // Heard in another family's handshake: its own comes next, at the speed it answered at.
        if (confirmations < MaxConfirmations) {
            ++confirmations;
            plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                        {FamilyNumber(model->family), attempt.speed});
        }
    }
    if (result.end == DetectEnd::NothingFound && Asked(watch))
        result.end = DetectEnd::Cancelled;
    return result;
}

std::string BoundText(std::uint32_t ms) {
    const std::uint32_t tenths = (ms + 99) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string DetectedModelText(const DetectedPrinter& printer) {
    return printer.model ? std::string(printer.model->label) : "unknown model \"" + printer.name + "\"";
}

// In the link protocol only the KVD family and an RT-37 switched on answer; without it an RT-37
// in raw mode, an MVT-26 and a KVD printer that answers no probe all answer the identification.
std::vector<std::uint8_t> OtherFamiliesToTry(const DetectedPrinter& printer) {
    if (printer.model)
        return {};
    std::vector<std::uint8_t> others;
    for (const FamilyTraits& family : Families()) {
        const bool answers =
            printer.linkProtocol ? family.link != LinkProtocol::None : !family.knownByNameAlone;
        if (answers && FamilyNumber(family.family) != printer.family)
            others.push_back(FamilyNumber(family.family));
    }
    return others;
}

} // namespace quillset
