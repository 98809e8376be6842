#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quillset::cli {

// Secrets (passwords, the PIN, the pairing key) are never taken from the arguments, which other
// users can list: they are typed at a prompt that does not show them, or read from a file.

// The longest line a prompt or a secret file gives; a longer one is refused as a whole.
constexpr std::size_t SecretLineMax = 256;

bool StandardInputIsTerminal();

// The prompt on err, then one line from the terminal with the typed characters not shown; the
// terminal is left as it was however the read ends. Nothing when no line came (end of input, a
// line longer than SecretLineMax) or when stopped says so while the operator types (a Ctrl+C the
// caller catches). Without stopped, a Ctrl+C at the prompt ends the program with the echo back on.
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt, std::ostream& err,
                                                  const std::function<bool()>& stopped = {});

// The first line of a regular file, without its line end; nothing, after putting the reason into
// error ("No such file or directory", "not a regular file"), for a file that cannot be read, is
// no regular file (a FIFO would wait for a writer) or whose first line is longer than
// SecretLineMax. An empty line is a line: whether a secret may be empty is the caller's to say.
std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error);

// Whether other users than the file's owner may read it.
bool OthersMayRead(const std::string& path);

} // namespace quillset::cli
