// The preference store's values as the window and the Modem page take them: ReadText and
// ReadInteger on every value the file holds, the factory pairing key and the test server's port.
// The input is the whole store, read as QSettings reads the store of the system (an INI file on
// this system), so the file's own syntax, its groups, escapes and typed values (@ByteArray,
// @Rect, @Size, @Point) come first.
//
// Not @Variant (nor any other typed value but those four): QSettings decodes the binary stream in
// it with QDataStream when it first reads the file, whichever value is asked for, and a length in
// that stream is allocated as it stands, so a few bytes ask for gigabytes and end the process
// inside Qt. The target writes such a value as a plain text instead, however the file's escapes
// and quotes would spell it, so that the fuzzer spends its time on what this program does.
#include "FuzzInput.h"
#include "QuietQt.h"
#include "ScratchFolder.h"
#include "preferences/PreferenceValues.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The store's file in a scratch folder, rewritten for every input.
// QSettings keeps what it read of a file for as long as the file's size and time stamp stay as
// they were, and two inputs written in the same millisecond may share both: so every input gets
// a time stamp of its own. (A file of a new name for every input would instead leave one more
// file in QSettings' cache each time.)
class StoreFile {
public:
    StoreFile() : path_((folder_.Path() / "Quillset.conf").string()) {}

    const std::string& Path() const { return path_; }
    void Write(std::string_view input);

private:
    quillset::fuzz::ScratchFolder folder_{"preferences"};
    std::string path_;
    std::time_t stamp_ = 0;
};

// Only the typed values that QSettings reads without QDataStream keep their "@": every other "@"
// becomes an "X", which no type starts with, so the value stays the text it is. The file's
// unescaping could otherwise spell "@Variant(" from what is no such text before it ("@Varia""nt(",
// "@Varian\x74(", a line continued), so the escapes that give any character (by its number) and
// the continued lines go too: they give the program's code no value the input cannot hold as it
// is.
std::string WithoutVariants(std::string text) {
    constexpr std::array<std::string_view, 4> Typed{"@ByteArray(", "@Rect(", "@Size(", "@Point("};
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (text[at] == '\\' &&
            (next == 'x' || next == 'X' || (next >= '0' && next <= '7') || next == '\r' || next == '\n'))
            text[at] = '/';
        const std::string_view rest = std::string_view(text).substr(at);
        if (text[at] == '@' && std::none_of(Typed.begin(), Typed.end(),
                                            [rest](std::string_view type) { return rest.starts_with(type); }))
            text[at] = 'X';
    }
    return text;
}

// Written with the system's calls: a C stream would allocate and clear a buffer for every input.
void StoreFile::Write(std::string_view input) {
    const std::string text = WithoutVariants(std::string(input));
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || ::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
    const std::array<timespec, 2> times{timespec{++stamp_, 0}, timespec{stamp_, 0}};
    if (::futimens(file, times.data()) != 0 || ::close(file) != 0)
        std::abort();
}

void ReadValues(const QSettings& store) {
    const QString fallbackText = QStringLiteral("fallback");
    for (const QString& name : store.allKeys()) {
        quillset::ReadText(store, name, fallbackText);
        quillset::ReadInteger(store, name, -1);
    }
    const QString key = quillset::DefaultPairingKey(&store);
    if (key.isEmpty() || key.size() > 8 || key != key.toUpper())
        std::abort();
    if (quillset::LoadPort(store) == 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Qt warns on every read of a line with no name before its "=".
    quillset::fuzz::DropQtMessages();
    static StoreFile file;
    // One store for the whole run, which reads the file again once it has changed, as a store
    // that the window keeps does when another copy of the program wrote it: a store made for
    // every input cost Qt more than the reading.
    static QSettings store(QString::fromStdString(file.Path()), QSettings::IniFormat);
    file.Write(AsText(data, size));
    store.sync();
    ReadValues(store);
    return 0;
}
