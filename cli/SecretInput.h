#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quillset::cli {

// Secrets typed at a prompt: read from the terminal with the characters not shown, so that they
// appear neither on the screen nor in the arguments other users can list.

// The longest line a prompt or a password file gives; a longer one is refused as a whole.
constexpr std::size_t SecretLineMax = 256;

bool StandardInputIsTerminal();
// The prompt on err, then one line from the terminal without echo; nothing when none came (end of
// input, or a line longer than SecretLineMax).
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt, std::ostream& err);
// Whether other users than the file's owner may read it.
bool OthersMayRead(const std::string& path);

} // namespace quillset::cli
