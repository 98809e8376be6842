// The three card readers: the magnetic stripe reader on the printer's own channel, the smart
// card reader and the universal (contactless) reader on channels of their own.
#include "driver/CardReaderTables.h"
#include "driver/TDPrinter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillset {

namespace {

std::size_t BigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::size_t>(bytes[0]) << 8 | bytes[1];
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

bool IsCancelled(const TDPrinter::CancelCheck& cancelled) {
    return cancelled && cancelled();
}

std::uint32_t Remaining(Millis deadline, std::uint32_t cap) {
    return static_cast<std::uint32_t>(std::min<Millis>(MsLeft(deadline), cap));
}

// A reader decodes a stripe into printable characters; any other byte in a track came from a line
// that damaged the reply, such as a link header read as data.
bool IsTrackCharacter(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

// The characters behind the track's marker, up to another track's marker, a NUL or 300 of them;
// false for a track that holds a byte no reader sends.
bool ExtractTrack(const std::uint8_t* reply, std::size_t count, std::size_t track,
                  TDPrinter::TrackBuffer& buffer) {
    buffer.fill('\0');
    const std::uint8_t* end = reply + count;
    const std::uint8_t* marker = std::find(reply, end, TrackMarkers[track]);
    if (marker == end)
        return true;
    const auto endsTrack = [track](std::uint8_t byte) {
        return byte == 0x00 ||
               (byte != TrackMarkers[track] &&
                std::find(TrackMarkers.begin(), TrackMarkers.end(), byte) != TrackMarkers.end());
    };
    std::size_t length = 0;
    for (const std::uint8_t* p = marker + 1; p < end && length < TDPrinter::TrackChars && !endsTrack(*p);
         ++p) {
        if (!IsTrackCharacter(*p))
            return false;
        buffer[length++] = static_cast<char>(*p);
    }
    return true;
}

} // namespace

// --- Magnetic stripe reader ------------------------------------------------------------------

bool TDPrinter::MagCardRead(TrackBuffer* track1, TrackBuffer* track2, TrackBuffer* track3,
                            std::uint16_t timeoutSeconds, const CancelCheck& cancelled) {
    std::array<TrackBuffer*, 3> tracks{track1, track2, track3};
    const bool offered = (track1 || track2 || track3) && HasFeature(Feature::MagStripeReader) &&
                         Traits().magCardRead.OpensAt(firmwareVersion_);
    if (!offered)
        return Note(StepFailure::NotOffered);
    if (Traits().threeTracksByFeature && track1 && track2 && track3 &&
        !HasFeature(Feature::MagStripe3Track)) {
        track3->fill('\0');
        tracks[2] = nullptr;
    }
    LastResult = BarcodeResult::Done;

    std::uint8_t request = MagCardBaseRequest;
    for (std::size_t track = 0; track < tracks.size(); ++track)
        if (tracks[track])
            request |= TrackRequestBits[track];
    if (Traits().magCardExtended.OpensAt(firmwareVersion_))
        request |= MagCardExtendedRequest;
    const std::array<std::uint8_t, 3> command{ESC, MagCardReadCode, request};

    // A card swiped at the end of the wait still comes in whole: a reply that has begun gets its
    // time on the wire from the receive (ReceiveUntilByte), and no card costs the wait alone.
    const std::uint32_t attemptMs = (timeoutSeconds == 0 ? MagUnlimitedSeconds : timeoutSeconds) * 1000u;
    // Without it a printer that keeps answering "no card yet" would keep the read going for ever.
    const Millis overall = NowMs() + attemptMs + MagOverallGraceMs;
    const std::size_t received = AwaitSwipe(command, attemptMs, overall, cancelled);
    // A reader that was not released keeps waiting for a card, and the printer with it.
    const bool released = ReleaseMagReader();
    if (received < MagReplyMinBytes) {
        const bool noCard = received == 1 && workBuffer_[0] == MagNoCardYet;
        return Note(noCard ? StepFailure::NothingThere
                           : (received == 0 ? StepFailure::Unanswered : StepFailure::CutShort));
    }
    if (!released)
        return false;
    // The reply ends with its NUL; one that stopped before it (the wait ran out while a slow line
    // was still bringing it) would show the start of a track as if it were the card's.
    const bool whole =
        received == MagReplyCapacity || std::memchr(workBuffer_.data(), 0x00, received) != nullptr;
    if (!whole)
        return Note(StepFailure::CutShort);
    for (std::size_t track = 0; track < tracks.size(); ++track)
        if (tracks[track] && !ExtractTrack(workBuffer_.data(), received, track, *tracks[track])) {
            for (TrackBuffer* wanted : tracks)
                if (wanted)
                    wanted->fill('\0');
            return Note(StepFailure::Garbled);
        }
    return true;
}

// The reader answers a lone NUL while no card has been swiped; each such answer means asking again.
std::size_t TDPrinter::AwaitSwipe(const std::array<std::uint8_t, 3>& command, std::uint32_t attemptMs,
                                  Millis overall, const CancelCheck& cancelled) {
    for (;;) {
        if (!Send(command))
            return 0;
        const std::size_t received = ReceiveSwipeReply(std::min(NowMs() + attemptMs, overall), cancelled);
        const bool noCardYet = received == 1 && workBuffer_[0] == MagNoCardYet;
        if (!noCardYet || NowMs() >= overall || IsCancelled(cancelled))
            return received;
    }
}

std::size_t TDPrinter::ReceiveSwipeReply(Millis deadline, const CancelCheck& cancelled) {
    return ReceiveOperatorReply(MagReplyCapacity, deadline, MagCancelSliceMs, cancelled);
}

// A reply that comes once the operator has done something (swiped, scanned), into the work buffer
// up to its NUL: received in short slices, so that a cancel is seen within one of them.
std::size_t TDPrinter::ReceiveOperatorReply(std::size_t capacity, Millis deadline, std::uint32_t sliceMs,
                                            const CancelCheck& cancelled) {
    std::size_t received = 0;
    while (received < capacity && NowMs() < deadline && !link_.Port().IsGone() && !IsCancelled(cancelled)) {
        std::uint8_t* space = workBuffer_.data() + received;
        const int got =
            ReceiveUntilByte(ChannelPrinter, space, capacity - received, Remaining(deadline, sliceMs), 0x00);
        if (got <= 0)
            continue;
        received += static_cast<std::size_t>(got);
        if (std::memchr(space, 0x00, static_cast<std::size_t>(got)) != nullptr)
            break;
    }
    return received;
}

bool TDPrinter::ReleaseMagReader() {
    const bool taken = Send(MagReleaseCommand);
    // Its one-byte answer only has to be off the line before the next command's reply.
    std::array<std::uint8_t, 1> answer{};
    Receive(answer.data(), answer.size());
    return taken;
}

// --- Smart card reader -----------------------------------------------------------------------

std::uint8_t TDPrinter::SmartCardChannel() const {
    return Traits().smartCardChannel;
}

// The readers' channels exist only in the link protocol; on a plain connection their frames would
// reach the printer as print data.
bool TDPrinter::SmartCardOpen() {
    if (!LinkProtocolOn())
        return Note(StepFailure::NotOffered);
    return OpenChannel(SmartCardChannel());
}

bool TDPrinter::SmartCardClose() {
    if (!LinkProtocolOn())
        return Note(StepFailure::NotOffered);
    return CloseChannel(SmartCardChannel());
}

int TDPrinter::SmartCardRequest(std::uint8_t command, std::uint8_t parameter, const std::uint8_t* data,
                                std::size_t dataLength, std::uint8_t* reply, std::size_t replySize,
                                std::uint32_t deadlineMs) {
    // A request cut to the frame's limit would reach the card as a different one.
    if (!LinkProtocolOn() || dataLength > SmartCardMaxData || (dataLength > 0 && !data))
        return Note(StepFailure::NotOffered), -1;
    const std::uint8_t channel = SmartCardChannel();
    // The request's frame and its acknowledgement have their wire time; the reply's data has its
    // own once its header has announced it (ReceiveOnChannel).
    const Millis deadline = NowMs() + deadlineMs + Wire(dataLength + 2 * HeaderSize);
    std::vector<std::uint8_t> frame{command, parameter, static_cast<std::uint8_t>(dataLength >> 8),
                                    static_cast<std::uint8_t>(dataLength & 0xFF)};
    frame.insert(frame.end(), data, data + dataLength);
    while (!SendOnChannel(channel, frame.data(), frame.size(), CommandTimeoutMs)) {
        if (NowMs() >= deadline || link_.Port().IsGone())
            return -1;
        SleepMs(SmartCardRetryPauseMs);
    }
    std::array<std::uint8_t, ReaderHeaderSize> header{};
    if (!Received(ReceiveOnChannel(channel, header.data(), header.size(), FrameTimeoutMs), header.size()))
        return -1;
    // The reader's own word that the request failed, such as a reset with no card in the slot.
    if ((header[0] & SmartCardFailedBit) != 0)
        return Note(StepFailure::ReaderFailed), -1;
    const std::size_t announced = BigEndian16(&header[2]);
    const std::size_t kept = ReceiveReaderData(channel, announced, reply, replySize, deadline);
    if (reply && kept < std::min(announced, replySize))
        return Note(StepFailure::CutShort), -1;
    return static_cast<int>(kept);
}

bool TDPrinter::SmartCardPower(bool on) {
    const std::uint8_t state = on ? 1 : 0;
    return SmartCardRequest(SmartCardPowerCode, 0, &state, 1, nullptr, 0, SmartCardDeadlineMs) != -1;
}

bool TDPrinter::SmartCardSelectSlot(std::uint8_t slot) {
    if (slot >= SmartCardSlotCount)
        return Note(StepFailure::NotOffered);
    return SmartCardRequest(SmartCardSlotCode, 0, &slot, 1, nullptr, 0, SmartCardDeadlineMs) != -1;
}

bool TDPrinter::SmartCardReset(AtrBuffer* atr, std::size_t* atrLength, std::uint8_t* protocol) {
    std::array<std::uint8_t, SmartCardResetReplySize> reply{};
    const int count =
        SmartCardRequest(SmartCardResetCode, 0, nullptr, 0, reply.data(), reply.size(), SmartCardDeadlineMs);
    if (count < 1)
        return count == 0 ? Note(StepFailure::Unusable) : false;
    const auto length = static_cast<std::size_t>(count - 1);
    if (protocol)
        *protocol = reply[0];
    if (atr)
        std::copy_n(reply.begin() + 1, length, atr->begin());
    if (atrLength)
        *atrLength = length;
    return true;
}

// What the buffer holds of the announced data; the rest is read and dropped, so that it cannot
// turn up at the front of the next reply on any channel.
std::size_t TDPrinter::ReceiveReaderData(std::uint8_t channel, std::size_t announced, std::uint8_t* buffer,
                                         std::size_t size, Millis deadline) {
    const std::size_t keep = buffer ? std::min(announced, size) : 0;
    std::size_t kept = 0;
    while (kept < keep) {
        const int got =
            ReceiveOnChannel(channel, buffer + kept, keep - kept, Remaining(deadline, FrameTimeoutMs));
        if (got > 0)
            kept += static_cast<std::size_t>(got);
        if (kept < keep && (NowMs() >= deadline || link_.Port().IsGone()))
            return kept;
    }
    DiscardOnChannel(channel, announced - keep, deadline);
    return kept;
}

void TDPrinter::DiscardOnChannel(std::uint8_t channel, std::size_t count, Millis deadline) {
    std::array<std::uint8_t, 256> scratch{};
    while (count > 0 && NowMs() < deadline && !link_.Port().IsGone()) {
        const int got = ReceiveOnChannel(channel, scratch.data(), std::min(count, scratch.size()),
                                         Remaining(deadline, FrameTimeoutMs));
        if (got > 0)
            count -= static_cast<std::size_t>(got);
    }
}

// --- Universal reader ------------------------------------------------------------------------

bool TDPrinter::UrRequest(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                          std::size_t replySize, std::size_t* count) {
    if (!LinkProtocolOn() || !request || requestLength == 0)
        return Note(StepFailure::NotOffered);
    if (!SendOnChannel(ChannelContactless, request, requestLength, CommandTimeoutMs))
        return false;
    std::array<std::uint8_t, ReaderHeaderSize> header{};
    if (!Received(ReceiveOnChannel(ChannelContactless, header.data(), header.size(), FrameTimeoutMs),
                  header.size()))
        return false;
    const std::size_t announced = BigEndian16(&header[2]);
    const std::size_t kept = ReceiveReaderData(ChannelContactless, announced, reply, replySize,
                                               NowMs() + FrameTimeoutMs + Wire(announced + 2 * HeaderSize));
    if (reply && kept < std::min(announced, replySize))
        return Note(StepFailure::CutShort);
    if (count)
        *count = reply ? kept : announced;
    return true;
}

bool TDPrinter::UrOpenInfo(char* text, std::size_t size) {
    if (!text || size == 0 || !LinkProtocolOn())
        return Note(StepFailure::NotOffered);
    // Whether the reader is there is told by its answer to the request, not by the channel.
    static_cast<void>(OpenChannel(ChannelContactless));
    std::size_t count = 0;
    if (!UrRequest(UrInfoRequest.data(), UrInfoRequest.size(), reinterpret_cast<std::uint8_t*>(text),
                   size - 1, &count)) {
        const StepFailure failure = LastFailure();
        static_cast<void>(CloseChannel(ChannelContactless));
        link_.SetFailure(failure);
        return false;
    }
    text[count] = '\0';
    link_.Traffic().NameReply([&] { return "reader information: " + UrReaderName(text); });
    return true;
}

std::string TDPrinter::UrReaderName(const char* info) {
    std::string name;
    for (const char* at = info; *at != '\0' && *at != ';' && static_cast<unsigned char>(*at) >= ' '; ++at)
        name += *at;
    return name;
}

bool TDPrinter::UrClose() {
    return !LinkProtocolOn() || CloseChannel(ChannelContactless);
}

bool TDPrinter::UrLed(std::uint8_t value) {
    const std::array<std::uint8_t, 6> request = UrLedRequest(value);
    return UrRequest(request.data(), request.size(), nullptr, 0, nullptr);
}

bool TDPrinter::MifarePowerOn() {
    return UrRequest(MifarePowerOnRequest.data(), MifarePowerOnRequest.size(), nullptr, 0, nullptr);
}

bool TDPrinter::MifareConfig(std::uint8_t& status) {
    std::uint8_t reply = 0;
    std::size_t count = 0;
    if (!UrRequest(MifareConfigRequest.data(), MifareConfigRequest.size(), &reply, 1, &count))
        return false;
    if (count < 1)
        return Note(StepFailure::Unusable);
    status = reply;
    return true;
}

bool TDPrinter::MifareRequest(std::uint8_t& status, std::uint8_t& rq1, std::uint8_t& rq2) {
    std::array<std::uint8_t, MifareRequestReplySize> reply{};
    std::size_t count = 0;
    if (!UrRequest(MifareRequestRequest.data(), MifareRequestRequest.size(), reply.data(), reply.size(),
                   &count))
        return false;
    if (count < 1)
        return Note(StepFailure::Unusable);
    status = reply[0];
    if (count >= 2)
        rq1 = reply[1];
    if (count >= 3)
        rq2 = reply[2];
    return true;
}

bool TDPrinter::MifareAnticollision(std::uint8_t& status, std::uint32_t& serial) {
    std::array<std::uint8_t, MifareAnticollisionReplySize> reply{};
    std::size_t count = 0;
    if (!UrRequest(MifareAnticollisionRequest.data(), MifareAnticollisionRequest.size(), reply.data(),
                   reply.size(), &count))
        return false;
    if (count < 1)
        return Note(StepFailure::Unusable);
    status = reply[0];
    if (count == reply.size())
        serial = BigEndian32(&reply[1]);
    // The read goes on as it did, but a card without its serial number was not read whole.
    else if (status == 0)
        Note(StepFailure::CutShort);
    return true;
}

bool TDPrinter::MifareSelect(std::uint32_t serial, std::uint8_t& status, std::uint8_t& extra) {
    const std::array<std::uint8_t, 9> request = MifareSelectRequest(serial);
    std::array<std::uint8_t, MifareSelectReplySize> reply{};
    std::size_t count = 0;
    if (!UrRequest(request.data(), request.size(), reply.data(), reply.size(), &count))
        return false;
    if (count < reply.size())
        return Note(StepFailure::Unusable);
    status = reply[0];
    extra = reply[1];
    return true;
}

} // namespace quillset
