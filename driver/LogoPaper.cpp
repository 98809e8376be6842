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
    // The bitmap follows even a header whose acknowledgement did not come: a printer that took
    // the header takes the next bytes as the bitmap, whatever they are.
    const bool headerTaken = Send(StoreLogoHeader(logo->widthBytes, logo->rows));
    // The bitmap gets the time of the window's own logo upload: a second would cut a large logo
    // short, and the printer would take the commands behind it for bitmap bytes.
    const bool bitmapTaken = Send(logo->bits.data(), logo->bits.size(), LogoBitmapTimeoutMs);
    return headerTaken && bitmapTaken;
}

bool TDPrinter::LoadLogoFile() {
    if (firmwareVersion_ < LogoEraseFirmware)
        return false;
    Send(StoreLogoHeader(0, 0));
    return true;
}

} // namespace quillset
