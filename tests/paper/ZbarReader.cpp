// zxing-cpp and zbar define names that clash, so each has a file of its own.
#include "Readers.h"

#include <memory>
#include <vector>
#include <zbar.h>

namespace quillset::test {

using namespace zbar; // its C interface, which it declares in the namespace for C++

namespace {

struct ScannerDeleter {
    void operator()(zbar_image_scanner_t* scanner) const { zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar_image_t* image) const { zbar_image_destroy(image); }
};

} // namespace

Reading ReadWithZbar(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar takes the rows without the padding QImage keeps at their ends.
    std::vector<unsigned char> luminance;
    for (int y = 0; y < grey.height(); ++y)
        luminance.insert(luminance.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    const std::unique_ptr<zbar_image_scanner_t, ScannerDeleter> scanner(zbar_image_scanner_create());
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_I25, ZBAR_CFG_MIN_LEN, 2);
    const std::unique_ptr<zbar_image_t, ImageDeleter> picture(zbar_image_create());
    zbar_image_set_format(picture.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(picture.get(), static_cast<unsigned>(grey.width()),
                        static_cast<unsigned>(grey.height()));
    zbar_image_set_data(picture.get(), luminance.data(), luminance.size(), nullptr);
    if (zbar_scan_image(scanner.get(), picture.get()) <= 0)
        return {};
    const zbar_symbol_t* symbol = zbar_image_first_symbol(picture.get());
    return {true,
            std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol)),
            zbar_get_symbol_name(zbar_symbol_get_type(symbol)),
            {}};
}

} // namespace quillset::test
