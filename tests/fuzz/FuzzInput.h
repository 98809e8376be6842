#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The fuzzer's bytes, seen as the text or the byte span that the parser under test takes.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
inline std::span<const std::uint8_t> AsBytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}
