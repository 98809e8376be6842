#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quillset::modem {

enum class TraceDirection { Out, In };

// The bytes of a transfer that carry a PIN, a PUK or a password. The trace shows them as one
// fixed "****", whatever their number, so neither a secret nor its length reaches the trace.
struct SecretSpan {
    std::size_t offset = 0;
    std::size_t length = 0;

    bool Empty() const { return length == 0; }
    bool Covers(std::size_t index) const { return index >= offset && index - offset < length; }
};

// A trace line shows at most this many bytes of one transfer.
constexpr std::size_t TraceMaxBytes = 50;

// One line per transfer: ">" for bytes sent, "<" for bytes received, then two upper-case
// hexadecimal digits and a space for each of the first 50 bytes, "**** " for a secret span.
void TraceBytes(TraceDirection direction, std::span<const std::uint8_t> bytes, SecretSpan secret = {});

// A line of its own in the trace, such as "--failed reading--".
void TraceLine(std::string_view line);

// The trace starts switched on when QUILLSET_MODEM_TRACE is set to anything but "" or "0";
// the program's --trace switches it on too.
void SetModemTrace(bool on);
bool ModemTraceOn();

// Where trace lines go; an empty sink restores standard error. Returns the previous sink.
using TraceSink = std::function<void(std::string_view line)>;
TraceSink SetModemTraceSink(TraceSink sink);

} // namespace quillset::modem
