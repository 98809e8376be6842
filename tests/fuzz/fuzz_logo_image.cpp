// Image files as the logo page converts them: decoded as their extension names or else by their
// content, cut to the printer's limits, reduced to black and white and packed. The first byte
// of the input picks the extension, so a file can also claim a format it is not.
#include "logo/LogoImage.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr std::array<const char*, 9> Extensions{".png", ".bmp", ".pbm", ".pgm", ".gif",
                                                ".jpg", ".tif", ".dat", ".tga"};

// A folder of its own for the one file, rewritten for every input and removed at exit: the
// converter takes a path, as the page gives it the operator's choice.
class InputFolder {
public:
    InputFolder() {
        char name[] = "/tmp/quillset-fuzz-image-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        folder_ = name;
    }
    ~InputFolder() {
        for (const char* extension : Extensions)
            ::unlink(PathFor(extension).c_str());
        ::rmdir(folder_.c_str());
    }
    std::string PathFor(const char* extension) const { return folder_ + "/logo" + extension; }

private:
    std::string folder_;
};

std::string WriteInput(const std::uint8_t* data, std::size_t size) {
    static const InputFolder folder;
    const std::string path = folder.PathFor(Extensions[data[0] % Extensions.size()]);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1)
        std::abort();
    std::fclose(file);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string path = WriteInput(data, size);
    const auto logo =
        quillset::ConvertLogoImage(QString::fromStdString(path), 384, 240, quillset::LogoBitOrder::LsbLeft,
                                   [](quillset::LogoMessage) {});
    if (!logo)
        return 0;
    if (logo->bits.size() != (logo->rows + quillset::LogoBlankRows) * logo->bytesPerRow)
        std::abort();
    quillset::LogoPicture(*logo);
    return 0;
}
