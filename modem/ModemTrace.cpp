/*
 * Turns modem transfers and remarks into lines for two independent outlets: the trace, which is a
 * callback or standard error, and the traffic sink, which receives events. TraceBytes builds the
 * masked hexadecimal text once for both, and TraceLine passes plain text. The switch, the callback
 * and the traffic state are function-local statics that the setters change.
 */
#include "modem/ModemTrace.h"

#include "link/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace quillset::modem {

namespace {

bool TraceRequestedByEnvironment() {
    const char* value = std::getenv("QUILLSET_MODEM_TRACE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

bool& TraceSwitch() {
    // The environment is read once, on the first use of the switch; after that only SetModemTrace
    // changes it.
    static bool on = TraceRequestedByEnvironment();
    return on;
}

TraceSink& CurrentSink() {
    static TraceSink sink;
    return sink;
}

struct TrafficState {
    TrafficSink* sink = nullptr;
    Millis start = 0;
};

TrafficState& Traffic() {
    static TrafficState state;
    return state;
}

bool IsText(std::span<const std::uint8_t> bytes, SecretSpan secret) {
    // Secret bytes are skipped, so an unprintable byte inside the secret does not turn a command
    // into a byte count.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!secret.Covers(i) && (bytes[i] < 0x20 || bytes[i] >= 0x7F) && bytes[i] != '\r' &&
            bytes[i] != '\n')
            return false;
    return !bytes.empty();
}

// An AT command or reply as its text, the secret as "****"; frames and other bytes by their count.
std::string Meaning(std::span<const std::uint8_t> bytes, SecretSpan secret) {
    if (!IsText(bytes, secret))
        return std::to_string(TrafficByteCount(bytes.size(), secret)) + " bytes";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == secret.offset)
            text += SecretMask;
        if (!secret.Covers(i) && bytes[i] != '\r' && bytes[i] != '\n')
            text += static_cast<char>(bytes[i]);
    }
    // The loop stops before an offset equal to the size, so a mask that belongs after the last
    // byte is added here.
    if (secret.offset == bytes.size())
        text += SecretMask;
    return "\"" + text + "\"";
}

void Tell(TrafficDirection direction, TrafficKind kind, std::string hex, std::size_t count,
          std::string meaning) {
    TrafficState& traffic = Traffic();
    TrafficEvent event;
    // Until BeginModemTraffic runs, start is 0 and the time is the clock's own reading.
    event.ms = static_cast<std::uint32_t>(NowMs() - traffic.start);
    event.direction = direction;
    event.channel = "modem";
    event.kind = kind;
    event.hex = std::move(hex);
    event.byteCount = count;
    event.meaning = std::move(meaning);
    // The sink is not tested here; both callers check it first.
    traffic.sink->OnTraffic(event);
}

void Emit(std::string_view line) {
    if (const TraceSink& sink = CurrentSink()) {
        sink(line);
        return;
    }
    // A string_view need not end in a null, so the length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace

void TraceBytes(TraceDirection direction, std::span<const std::uint8_t> bytes, SecretSpan secret) {
    const bool toSink = Traffic().sink != nullptr;
    if (!ModemTraceOn() && !toSink)
        return;
    std::string hex = TrafficHex(bytes, secret, TraceMaxBytes);
    // The trace comes first because Tell takes the hexadecimal text by move.
    if (ModemTraceOn())
        Emit((direction == TraceDirection::Out ? ">" : "<") + hex);
    if (toSink)
        Tell(direction == TraceDirection::Out ? TrafficDirection::Out : TrafficDirection::In,
             TrafficKind::Raw, std::move(hex), TrafficByteCount(bytes.size(), secret),
             Meaning(bytes, secret));
}

void TraceLine(std::string_view line) {
    if (ModemTraceOn())
        Emit(line);
    if (Traffic().sink)
        Tell(TrafficDirection::In, TrafficKind::Note, {}, 0, std::string(line));
}

void SetModemTrafficSink(TrafficSink* sink) {
    Traffic().sink = sink;
}

void BeginModemTraffic() {
    Traffic().start = NowMs();
}

void SetModemTrace(bool on) {
    TraceSwitch() = on;
}

bool ModemTraceOn() {
    return TraceSwitch();
}

TraceSink SetModemTraceSink(TraceSink sink) {
    return std::exchange(CurrentSink(), std::move(sink));
}

} // namespace quillset::modem
