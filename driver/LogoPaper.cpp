// The stored logo, the line feed, and uploading a logo file.
#include "LogoBitmap.h"
#include "LogoPaperTables.h"
#include "TDPrinter.h"

namespace quillset {

void TDPrinter::FeedLine() {
    Send(LineFeedCommand);
}

bool TDPrinter::PrintLogo(std::uint8_t mode) {
    if (mode >= LogoModeCount)
        return false;
    Send(PrintLogoCommand(mode));
    return true;
}

bool TDPrinter::LoadLogoFile(const std::string& path) {
    const std::optional<LogoBitmap> logo = ReadLogoFile(path);
    if (!logo)
        return false;
    // Without its header the printer would print the bitmap bytes as text, so a header it did
    // not take ends the upload.
    if (!Send(StoreLogoHeader(logo->widthBytes, logo->rows)))
        return false;
    // The bitmap gets the time of the window's own logo upload: a second would cut a large logo
    // short, and the printer would take the commands behind it for bitmap bytes.
    return Send(logo->bits.data(), logo->bits.size(), LogoBitmapTimeoutMs);
}

bool TDPrinter::LoadLogoFile() {
    if (firmwareVersion_ < LogoEraseFirmware)
        return false;
    Send(StoreLogoHeader(0, 0));
    return true;
}

} // namespace quillset
