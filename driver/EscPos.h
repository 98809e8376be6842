#pragma once

#include <cstdint>

namespace quillset {

// The two prefixes of the printer's command language.
constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;

} // namespace quillset
