// Logo files as LoadLogoFile reads them, raw or run-length packed, and as logo-file measures them.
#include "FuzzInput.h"
#include "driver/LogoBitmap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The size check of logo-file measures every file that has a header, and one that fits holds
    // its whole bitmap.
    const auto measured = quillset::MeasureLogoFile(AsBytes(data, size));
    if (measured.has_value() != (size >= 2) ||
        (measured && measured->Fits() && !measured->raw && measured->unpackedBytes < measured->bitmapBytes))
        std::abort();
    const auto logo = quillset::ParseLogoFile(AsBytes(data, size));
    if (!logo)
        return 0;
    // A storable logo is whole: exactly its rows of bytes, every band of it readable.
    if (logo->widthBytes == 0 || logo->rows == 0 ||
        logo->bits.size() != std::size_t{logo->widthBytes} * logo->rows)
        std::abort();
    for (std::size_t band = 0; band * 24 < logo->rows; ++band)
        quillset::RasterBandData(logo->bits, logo->widthBytes, band);
    return 0;
}
