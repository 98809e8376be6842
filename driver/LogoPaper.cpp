// The stored logo, the line feed, and uploading a logo file.
#include "driver/LogoBitmap.h"
#include "driver/LogoPaperTables.h"
#include "driver/TDPrinter.h"
#include "driver/TrafficNames.h"

#include <algorithm>
#include <utility>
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
    if (!CompleteBitmap(taken, bitmap.size(), watch) && link_.Port().Stopped()) {
        link_.SetFailure(StepFailure::LeftWaiting);
        return false;
    }
    if (firmwareVersion_ >= LogoEraseFirmware)
        static_cast<void>(Send(StoreLogoHeader(0, 0)));
    link_.SetFailure(StepFailure::None);
    return Note(bitmapFailure);
}

// Told once, the moment it is seen, with the time the blank rest of the picture will take: between
// two frames, or from the port's stop check while a frame crosses a slow line.
bool TDPrinter::BitmapCancelled(BitmapInFlight& bitmap) {
    const TransferWatch& watch = *bitmap.watch;
    if (!(watch.cancelled && watch.cancelled()) && !CancelAsked())
        return false;
    if (!std::exchange(bitmap.finishingTold, true) && watch.finishing) {
        const std::size_t rest = bitmap.total - bitmap.taken;
        const std::size_t frames = (rest + MaxFrameData - 1) / MaxFrameData;
        watch.finishing(Wire(rest + (LinkProtocolOn() ? frames * 2 * HeaderSize : 0)));
    }
    return true;
}

// Frame by frame, so that a watcher sees it go and can stop it between two frames. The bytes on
// the wire are the ones a single send of the whole bitmap would give. Its own time is the
// window's upload's, 10 s, and the wire time of its frames on top: at 9600 bit/s a full logo
// needs 17 s, at 1200 bit/s more than two minutes. Returns the bytes the printer took.
std::size_t TDPrinter::SendBitmap(std::span<const std::uint8_t> bitmap, const TransferWatch& watch) {
    const Millis deadline = NowMs() + LogoBitmapTimeoutMs +
                            Wire(2 * HeaderSize * (bitmap.size() / MaxFrameData + 1) + bitmap.size());
    bitmapInFlight_ = {&watch, 0, bitmap.size(), false};
    std::size_t taken = 0;
    while (taken < bitmap.size()) {
        bitmapInFlight_.taken = taken;
        if (BitmapCancelled(bitmapInFlight_)) {
            Note(StepFailure::Cancelled);
            break;
        }
        const std::size_t frame = std::min(bitmap.size() - taken, MaxFrameData);
        const auto timeout = static_cast<std::uint32_t>(std::max<Millis>(MsLeft(deadline), FrameTimeoutMs));
        if (!SendNamed(LogoDataSend, {}, bitmap.data() + taken, frame, timeout))
            break;
        taken += frame;
        if (watch.progress)
            watch.progress(taken, bitmap.size());
    }
    bitmapInFlight_ = {};
    return taken;
}

// A printer that took the header counts the bitmap's bytes; until it has them all it takes
// whatever comes for them, the next connection's handshake included. Blank bytes give it the
// rest, in the wire time they need, told to the watch as the rest of the transfer: no Cancel can
// shorten them, only a stop of the port. A line that has gone needs nothing more. True when the
// printer took the whole rest.
bool TDPrinter::CompleteBitmap(std::size_t taken, std::size_t total, const TransferWatch& watch) {
    const std::vector<std::uint8_t> blank(std::min(total - taken, MaxFrameData), 0x00);
    while (taken < total && !link_.Port().IsGone()) {
        const std::size_t frame = std::min(total - taken, blank.size());
        if (!SendNamed(LogoFillSend, {}, blank.data(), frame, FrameTimeoutMs))
            return false;
        taken += frame;
        if (watch.progress)
            watch.progress(taken, total);
    }
    return taken == total;
}

bool TDPrinter::LoadLogoFile() {
    if (firmwareVersion_ < LogoEraseFirmware)
        return Note(StepFailure::NotOffered);
    return Send(StoreLogoHeader(0, 0));
}

} // namespace quillset
