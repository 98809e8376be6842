// The stored logo, the line feed, and uploading a logo file.
#include "LogoBitmap.h"
#include "LogoPaperTables.h"
#include "TDPrinter.h"

namespace quillset {

bool TDPrinter::FeedLine() {
    return Send(LineFeedCommand);
}

bool TDPrinter::PrintLogo(std::uint8_t mode) {
    if (mode >= LogoModeCount)
        return Note(StepFailure::NotOffered);
    return Send(PrintLogoCommand(mode));
}

bool TDPrinter::LoadLogoFile(const std::string& path) {
    const std::optional<LogoBitmap> logo = ReadLogoFile(path);
    if (!logo)
        return Note(StepFailure::NotOffered);
    return StoreLogo(logo->widthBytes, logo->rows, logo->bits);
}

bool TDPrinter::StoreLogo(std::size_t widthBytes, std::size_t rows, std::span<const std::uint8_t> bitmap) {
    if (widthBytes == 0 || rows == 0 || widthBytes > 255 || rows > 255 || bitmap.size() != widthBytes * rows ||
        bitmap.size() > LogoBitmapMax)
        return Note(StepFailure::NotOffered);
    const bool headerTaken =
        Send(StoreLogoHeader(static_cast<std::uint8_t>(widthBytes), static_cast<std::uint8_t>(rows)));
    // A second would cut a large logo short, and the printer would take the commands behind it
    // for bitmap bytes.
    const bool bitmapTaken = Send(bitmap.data(), bitmap.size(), LogoBitmapTimeoutMs);
    return headerTaken && bitmapTaken;
}

bool TDPrinter::LoadLogoFile() {
    if (firmwareVersion_ < LogoEraseFirmware)
        return Note(StepFailure::NotOffered);
    return Send(StoreLogoHeader(0, 0));
}

} // namespace quillset
