#pragma once

#include "link/SerialDevice.h"
#include "modem/ModemTrace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillset::modem {

// The modem's own serial port, one per process, apart from the printer's. It is held exclusively
// while open, so the caller closes it when the modem test ends.

// Opens modem port portNumber (DefaultModemDevice) or, when device is not empty, that device
// instead; raw 8N1 at the speed, DTR cleared. A port already open is closed first. False leaves
// no port open; ModemPortError() says why.
bool OpenModemPort(int portNumber, std::uint32_t speed, std::string_view device = {});
void CloseModemPort();
// Open, and the device has not gone away under it.
bool ModemPortOpen();
PortError ModemPortError();

// 1 when every byte was written before the deadline, 0 on timeout or when no bytes are given,
// -1 when no port is open. A timeout of 0 still makes one attempt.
int WriteModemPort(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs);
// Bytes read into the buffer before the deadline: returns as soon as the buffer is full.
int ReadModemPort(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

// As WriteModemPort, traced first as outgoing bytes.
int TracedWrite(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, SecretSpan secret = {});
// As ReadModemPort; traces the bytes read, or "--failed reading--" when none came.
int TracedRead(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs);

} // namespace quillset::modem
