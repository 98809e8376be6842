#pragma once

#include <string>
#include <string_view>

namespace quillset::test {

// How a secret shows in a text meant for people (a trace, a saved traffic file, the cells of a
// table), or nothing when it does not: as text, or as its bytes in hexadecimal, upper- or
// lower-case, spaced or not, also where the hex breaks off at the end of a line and goes on in
// the next one. Any three bytes of it in a row count (all of it, when shorter). Times ("104 ms")
// and counts ("12 bytes") are left out first: a secret of digits may be any of them by chance.
std::string SecretShown(std::string_view text, std::string_view secret);

} // namespace quillset::test
