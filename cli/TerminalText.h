#pragma once

#include <string>
#include <string_view>

namespace quillset::cli {

// Texts that come from outside the program (the printer, a file, an argument, the modem) as they
// may be written to a terminal: a byte the terminal would act on (a control character, DEL, a C1
// control, a byte that is no part of valid UTF-8) is written out as \xNN, so that no text can move
// the cursor, change the title or fake a line of the program's own.
std::string TerminalText(std::string_view utf8);

// The same for a text as the printer keeps it, one byte a character.
std::string PrinterTerminalText(std::string_view bytes);

} // namespace quillset::cli
