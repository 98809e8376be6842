// The stored logo, the line feed, and uploading a logo file.
#include "LogoBitmap.h"
#include "LogoPaperTables.h"
#include "TDPrinter.h"
#include "TrafficNames.h"

#include <algorithm>
#include <vector>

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

bool TDPrinter::StoreLogo(std::size_t widthBytes, std::size_t rows, std::span<const std::uint8_t> bitmap,
                          const TransferWatch& watch) {
    if (widthBytes == 0 || rows == 0 || widthBytes > 255 || rows > 255 ||
        bitmap.size() != widthBytes * rows || bitmap.size() > LogoBitmapMax)
        return Note(StepFailure::NotOffered);
    const bool headerTaken =
        Send(StoreLogoHeader(static_cast<std::uint8_t>(widthBytes), static_cast<std::uint8_t>(rows)));
    const StepFailure headerFailure = LastFailure();
    const std::size_t taken = SendBitmap(bitmap, watch);
    if (taken == bitmap.size())
        return headerTaken || Note(headerFailure);
    const StepFailure bitmapFailure = LastFailure();
    CompleteBitmap(taken, bitmap.size(), watch);
    if (firmwareVersion_ >= LogoEraseFirmware)
        static_cast<void>(Send(StoreLogoHeader(0, 0)));
    lastFailure_ = StepFailure::None;
    return Note(bitmapFailure);
}

// Frame by frame, so that a watcher sees it go and can stop it between two frames. The bytes on
// the wire are the ones a single send of the whole bitmap would give. Its own time is the
// window's upload's, 10 s, and the wire time of its frames on top: at 9600 bit/s a full logo
// needs 17 s, at 1200 bit/s more than two minutes. Returns the bytes the printer took.
std::size_t TDPrinter::SendBitmap(std::span<const std::uint8_t> bitmap, const TransferWatch& watch) {
    const Millis deadline = NowMs() + LogoBitmapTimeoutMs +
                            Wire(2 * HeaderSize * (bitmap.size() / MaxFrameData + 1) + bitmap.size());
    std::size_t taken = 0;
    while (taken < bitmap.size()) {
        if (watch.cancelled && watch.cancelled())
            return Note(StepFailure::Cancelled), taken;
        const std::size_t frame = std::min(bitmap.size() - taken, MaxFrameData);
        const auto timeout = static_cast<std::uint32_t>(std::max<Millis>(MsLeft(deadline), FrameTimeoutMs));
        if (!SendNamed(LogoDataSend, {}, bitmap.data() + taken, frame, timeout))
            return taken;
        taken += frame;
        if (watch.progress)
            watch.progress(taken, bitmap.size());
    }
    return taken;
}

// A printer that took the header counts the bitmap's bytes; until it has them all it takes
// whatever comes for them, the next connection's handshake included. Blank bytes give it the
// rest, in the wire time they need, told to the watch as the rest of the transfer: no Cancel can
// shorten them. A line that has gone needs nothing more.
void TDPrinter::CompleteBitmap(std::size_t taken, std::size_t total, const TransferWatch& watch) {
    const std::vector<std::uint8_t> blank(std::min(total - taken, MaxFrameData), 0x00);
    while (taken < total && !port_.IsGone()) {
        const std::size_t frame = std::min(total - taken, blank.size());
        if (!SendNamed(LogoFillSend, {}, blank.data(), frame, FrameTimeoutMs))
            return;
        taken += frame;
        if (watch.progress)
            watch.progress(taken, total);
    }
}

bool TDPrinter::LoadLogoFile() {
    if (firmwareVersion_ < LogoEraseFirmware)
        return Note(StepFailure::NotOffered);
    return Send(StoreLogoHeader(0, 0));
}

} // namespace quillset
