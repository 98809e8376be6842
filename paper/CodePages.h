#pragma once

#include <optional>

namespace quillset::paper {

// The character a byte of printed text stands for in the code page of that index (ESC u, the
// Setup pages' order: 0 "English (437)" ... 19 "Hebrew (1255)"). No index, or one the printer
// does not know, is code page 437, the factory's.
char32_t CharacterOf(unsigned char byte, std::optional<int> codePage);

} // namespace quillset::paper
