#pragma once

#include "sim/EchoServer.h"

#include <cstdint>
#include <vector>

namespace quillset::modem::test {

using Bytes = std::vector<std::uint8_t>;
using sim::EchoServer;
using sim::UnusedPort;

} // namespace quillset::modem::test
