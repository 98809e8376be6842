#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillset::sim {

// The eight speeds a printer of these families can be set to, slowest first.
inline constexpr std::uint32_t LineSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool IsLineSpeed(std::uint32_t bps);

// What a UART set to receiverBps makes of bytes that a UART at senderBps sends back to back,
// 8N1. At one speed the bytes come through as they are; at another the receiver samples the
// sender's bits at its own rate (a falling edge starts a frame, each bit is read in the middle
// of where the receiver expects it, a frame with a bad stop bit is delivered all the same, as a
// host's tty without parity checking does), which is what a cable between two different speeds
// carries: some bytes of garbage for each burst, never the bytes sent.
std::vector<std::uint8_t> AtReceiverSpeed(std::span<const std::uint8_t> sent, std::uint32_t senderBps,
                                          std::uint32_t receiverBps);

} // namespace quillset::sim
