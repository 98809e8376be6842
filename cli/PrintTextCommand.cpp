// print-text: a UTF-8 text with its formatting tags, printed in the printer's code page as the
// window prints its reports.
#include "cli/Commands.h"
#include "driver/InformationTables.h"
#include "driver/MiscOperations.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"
#include "driver/TextCodePages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace quillset::cli {

namespace {

// The most a text may hold: the tag language's limit of one text.
constexpr std::size_t PrintTextMaxBytes = 65535;
// Characters named one by one; a text full of them would bury the message.
constexpr std::size_t UnprintableNamedMax = 20;

// The defaults stand for a command without arguments: it reads standard input and refuses
// characters that cannot be printed.
struct PrintTextArguments {
    std::string file = "-"; // standard input
    bool replace = false;
};

// Takes --replace and at most one file name, in either order. A second name, an empty argument or
// another word that starts with "--" gives nothing. A lone "-" is a file name, and so is a word
// with a single dash such as "-x".
std::optional<PrintTextArguments> ParsePrintText(const Arguments& arguments) {
    PrintTextArguments parsed;
    bool fileGiven = false;
    for (const std::string& argument : arguments) {
        if (argument == "--replace") {
            parsed.replace = true;
        } else if (!fileGiven && !argument.empty() && (argument == "-" || argument.rfind("--", 0) != 0)) {
            parsed.file = argument;
            fileGiven = true;
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

std::string InputName(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

// At most one byte more than PrintTextMaxBytes, so that a longer text is told apart.
std::optional<std::string> ReadBounded(std::istream& in) {
    // One byte over the limit is asked for: 65536 bytes read mean the text is too long, while
    // 65535 or fewer are the whole text.
    std::string bytes(PrintTextMaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Only bad() counts as a failure. A text shorter than the buffer ends the read with the eof
    // and fail bits set, which is the normal case.
    if (in.bad())
        return std::nullopt;
    // Cuts off the zero bytes that the read did not fill; an empty input gives an empty string,
    // not a missing one.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Gives the whole input or nothing, and has written the reason to err when it gives nothing. The
// caller sets errno to zero beforehand, because the message adds the system's reason only when
// errno is not zero.
std::optional<std::string> ReadInput(const std::string& file, std::ostream& err) {
    std::optional<std::string> bytes;
    std::error_code ignored;
    if (file == "-") {
        bytes = ReadBounded(std::cin);
    } else if (std::filesystem::is_directory(file, ignored)) {
        // No stream is opened for a directory, so errno is set by hand to give the message its
        // reason. When the directory test itself fails it counts as "not a directory", and the
        // attempt to open the file brings out the error.
        errno = EISDIR;
    } else {
        std::ifstream in(file, std::ios::binary);
        if (in)
            bytes = ReadBounded(in);
    }
    if (!bytes) {
        err << "quillset-cli: cannot read " << InputName(file)
            << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string())
            << "; nothing was sent\n";
        return std::nullopt;
    }
    // ReadBounded never gives more than one byte over the limit, so the true size is unknown here
    // and the message names only the limit.
    if (bytes->size() > PrintTextMaxBytes) {
        err << "quillset-cli: " << InputName(file) << " holds more than " << PrintTextMaxBytes
            << " bytes, the most one text may hold; nothing was sent\n";
        return std::nullopt;
    }
    return bytes;
}

// Lists at most UnprintableNamedMax characters with their places and counts the rest: 25 of them
// give 20 lines and then "and 5 more".
void NameUnprintable(const std::vector<PlacedCharacter>& unprintable, std::ostream& err) {
    const std::size_t named = std::min(unprintable.size(), UnprintableNamedMax);
    for (std::size_t i = 0; i < named; ++i)
        err << "  line " << unprintable[i].line << ", column " << unprintable[i].column << ": "
            << CharacterName(unprintable[i].character) << "\n";
    if (unprintable.size() > named)
        err << "  and " << unprintable.size() - named << " more\n";
}

// The number is used directly as an index into KvdCodePageNames and is not checked here, so it
// must be one the table covers.
std::string CodePageName(int codePage) {
    return std::string(KvdCodePageNames[static_cast<std::size_t>(codePage)]);
}

// True for an empty text as well, so such a text does not make InCodePage ask the printer either.
bool AllAscii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

// What the printer is to print, or the exit status when the text cannot be printed as it stands.
struct PrintableText {
    // Empty when the text is not to be printed; only then does status tell why, and the message
    // has already been written.
    std::optional<std::string> bytes;
    int status = ExitOk;
};

// Chooses the code page, converts the text and applies --replace. The printer must be connected
// already, since a text beyond ASCII makes this ask for the printer's code page.
PrintableText InCodePage(TDPrinter& printer, Outcome& outcome, const std::u32string& text,
                         const PrintTextArguments& parsed, std::ostream& err) {
    // Plain ASCII prints alike in every code page: no need to ask the printer for its own.
    const std::optional<int> codePage = AllAscii(text) ? FactoryCodePage : ReadTextCodePage(printer, outcome);
    // The code page could not be read, so Finish reports what the outcome holds and supplies the
    // exit status.
    if (!codePage)
        return {std::nullopt, Finish(outcome, err)};
    // The conversion gives both the bytes and the list of characters the code page lacks; what
    // happens to that list depends on --replace.
    CodePageText converted = ToCodePage(text, *codePage);
    if (!converted.unprintable.empty() && !parsed.replace) {
        err << "quillset-cli: the printer's code page, " << CodePageName(*codePage) << ", has no "
            << (converted.unprintable.size() == 1 ? "character" : "characters") << " for these in "
            << InputName(parsed.file) << " (--replace prints them as ?); nothing was printed:\n";
        NameUnprintable(converted.unprintable, err);
        return {std::nullopt, ExitFailed};
    }
    // Reached only with --replace: the text is still printed, but the operator is told how many
    // characters were lost.
    if (!converted.unprintable.empty())
        err << "quillset-cli: warning: " << converted.unprintable.size()
            << (converted.unprintable.size() == 1 ? " character" : " characters") << " that "
            << CodePageName(*codePage) << " lacks printed as ?\n";
    return {std::move(converted.bytes), ExitOk};
}

} // namespace

// Uses the same parser as PrintTextCommand, so the check and the command cannot disagree about
// which arguments are valid.
int CheckPrintText(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (ParsePrintText(arguments))
        return ExitOk;
    err << "quillset-cli: print-text takes one FILE (or - for standard input) and, if wanted, --replace\n";
    return ExitUsage;
}

int PrintTextCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                     std::ostream& err) {
    const std::optional<PrintTextArguments> given = ParsePrintText(arguments);
    if (!given)
        return CheckPrintText("print-text", arguments, err);
    const PrintTextArguments& parsed = *given;
    // Clears an error left by earlier calls, which ReadInput would otherwise give as the reason
    // for its own failure.
    errno = 0;
    const std::optional<std::string> bytes = ReadInput(parsed.file, err);
    if (!bytes)
        return ExitFailed;
    // The bytes are decoded before a printer is involved, so a text that is not UTF-8 is refused
    // by line number with nothing sent.
    const Utf8Text text = DecodeUtf8(*bytes);
    if (text.invalidLine) {
        err << "quillset-cli: " << InputName(parsed.file) << " is not UTF-8 text: line " << *text.invalidLine
            << " holds a byte that is not; nothing was sent\n";
        return ExitFailed;
    }
    // What no printer can print is known before any port is opened.
    if (const std::vector<PlacedCharacter> nowhere = UnprintableEverywhere(text.characters);
        !nowhere.empty() && !parsed.replace) {
        err << "quillset-cli: no code page of the printers has these characters of " << InputName(parsed.file)
            << " (--replace prints them as ?); nothing was sent:\n";
        NameUnprintable(nowhere, err);
        // This is the usage status, whereas a character missing only from the connected printer's
        // code page gives ExitFailed in InCodePage.
        return ExitUsage;
    }
    // The connection comes after all checks that need only the text, so a bad input does not touch
    // the port.
    TDPrinter printer;
    if (!ConnectSession(printer, session, err))
        return ExitFailed;
    Outcome outcome(printer, "print-text");
    const PrintableText printable = InCodePage(printer, outcome, text.characters, parsed, err);
    // Skipped when InCodePage refused the text; the disconnect below is still reached, so both
    // cases close the connection the same way.
    if (printable.bytes)
        PrintTextBlocks(printer, outcome, {{*printable.bytes}});
    printer.Disconnect();
    // InCodePage has already written the message and chosen the status, so Finish is not called a
    // second time.
    if (!printable.bytes)
        return printable.status;
    // Only a complete print puts its message on the normal output; the exit status comes from
    // Finish in every case.
    if (outcome.Result() == Verdict::Complete)
        out << outcome.Message() << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
