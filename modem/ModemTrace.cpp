#include "modem/ModemTrace.h"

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
    static bool on = TraceRequestedByEnvironment();
    return on;
}

TraceSink& CurrentSink() {
    static TraceSink sink;
    return sink;
}

void Emit(std::string_view line) {
    if (const TraceSink& sink = CurrentSink()) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

} // namespace

void TraceBytes(TraceDirection direction, std::span<const std::uint8_t> bytes, SecretSpan secret) {
    if (!ModemTraceOn())
        return;
    constexpr std::string_view Digits = "0123456789ABCDEF";
    const std::size_t shown = std::min(bytes.size(), TraceMaxBytes);
    std::string line(1, direction == TraceDirection::Out ? '>' : '<');
    line.reserve(1 + 3 * shown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (secret.Covers(i)) {
            if (i == secret.offset)
                line += "**** ";
            continue;
        }
        line += Digits[bytes[i] >> 4];
        line += Digits[bytes[i] & 0x0F];
        line += ' ';
    }
    Emit(line);
}

void TraceLine(std::string_view line) {
    if (ModemTraceOn())
        Emit(line);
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
