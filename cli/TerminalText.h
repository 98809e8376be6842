#pragma once

#include <ostream>
#include <streambuf>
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

// Everything written to the stream goes through TerminalText, line by line (the line ends pass),
// for as long as the filter lives: the reasons on standard error name paths, commands and
// arguments as the operator gave them, and no such text may act on the terminal.
class TerminalFilter : public std::streambuf {
public:
    explicit TerminalFilter(std::ostream& stream);
    ~TerminalFilter() override;
    TerminalFilter(const TerminalFilter&) = delete;
    TerminalFilter& operator=(const TerminalFilter&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void WriteOut(bool whole);

    std::ostream& stream_;
    std::streambuf* target_;
    std::string pending_;
};

} // namespace quillset::cli
