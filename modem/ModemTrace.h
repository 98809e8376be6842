#pragma once

#include "link/Traffic.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quillset::modem {

enum class TraceDirection { Out, In };

// The bytes of a transfer that carry a PIN, a PUK or a password are a SecretSpan: the trace shows
// them as one "****", as every view of the printer's traffic does, so a secret never reaches the
// trace, not even its length.

// A trace line shows at most this many bytes of one transfer.
constexpr std::size_t TraceMaxBytes = TrafficShownBytes;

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

// Every transfer also goes to this traffic sink, whether the trace is on or not, as a line of the
// printer's traffic view on the channel "modem"; none by default. Times count from BeginModemTraffic,
// which opening the port calls.
void SetModemTrafficSink(TrafficSink* sink);
void BeginModemTraffic();

} // namespace quillset::modem
