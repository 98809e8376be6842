// The preference store's values as the window and the Modem page take them: ReadText and
// ReadInteger on every value the file holds, the factory pairing key and the test server's port.
// The input is the whole store, read as QSettings reads the store of the system (an INI file on
// this system), so the file's own syntax, its groups, escapes and typed values (@ByteArray,
// @Rect, @Size, @Point) come first.
//
// Not @Variant: QSettings decodes the binary stream in it with QDataStream when it first reads
// the file, whichever value is asked for, and a length in that stream is allocated as it stands,
// so a few bytes ask for gigabytes and end the process inside Qt. The target writes such a value
// as a plain text instead, so that the fuzzer spends its time on what this program does.
#include "FuzzInput.h"
#include "ScratchFolder.h"
#include "app/PreferenceValues.h"

#include <QSettings>
#include <QStringList>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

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

// "@Xariant(" is no type QSettings knows, so the value stays the text it is.
std::string WithoutVariants(std::string text) {
    constexpr std::string_view Variant = "@Variant(";
    for (std::size_t at = text.find(Variant); at != std::string::npos; at = text.find(Variant, at))
        text[at + 1] = 'X';
    return text;
}

void StoreFile::Write(std::string_view input) {
    const std::string text = WithoutVariants(std::string(input));
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file || (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()))
        std::abort();
    std::fclose(file);
    const std::array<timespec, 2> times{timespec{++stamp_, 0}, timespec{stamp_, 0}};
    if (::utimensat(AT_FDCWD, path_.c_str(), times.data(), 0) != 0)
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
    // A file whose line has no name before its "=" makes Qt warn on every read of it, and writing
    // the warnings cost more than the reading.
    static const QtMessageHandler quiet =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static_cast<void>(quiet);
    static StoreFile file;
    file.Write(AsText(data, size));
    const QSettings store(QString::fromStdString(file.Path()), QSettings::IniFormat);
    ReadValues(store);
    return 0;
}
