// zxing-cpp and zbar define names that clash, so each has a file of its own.
#include "Readers.h"

#define ZX_USE_UTF8 1 // the read text as UTF-8
#include <ZXing/ReadBarcode.h>

namespace quillset::test {

Reading ReadWithZxing(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setReturnCodabarStartEnd(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    return {true, result.text(), ZXing::ToString(result.format()), result.symbologyIdentifier()};
}

} // namespace quillset::test
