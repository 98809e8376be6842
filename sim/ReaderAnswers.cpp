// The card readers: the magnetic stripe reader behind ESC ? on channel 1, and the smart card and
// universal readers that answer request frames on channels 2 and 16.
#include "sim/CommandTable.h"

#include <algorithm>
#include <array>

namespace quillset::sim {

namespace {

using namespace std::literals;

// --- Magnetic stripe reader ------------------------------------------------------------------

constexpr std::array<std::uint8_t, 3> TrackMarkers{0xF1, 0xF2, 0xF3};
constexpr std::uint8_t NoCardYet = 0x00;
constexpr std::uint8_t ReleaseAnswer = 0x00;

// The wanted tracks that the card carries, each behind its marker. A card with none of them
// still shows the markers, as a swipe the reader could not read.
Bytes TrackReply(const CardSwipe& card, std::uint8_t request) {
    const std::array<const std::string*, 3> tracks{&card.track1, &card.track2, &card.track3};
    Bytes reply;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if ((request & (1u << i)) == 0 || tracks[i]->empty())
            continue;
        reply.push_back(TrackMarkers[i]);
        reply.insert(reply.end(), tracks[i]->begin(), tracks[i]->end());
    }
    if (reply.empty())
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if ((request & (1u << i)) != 0)
                reply.push_back(TrackMarkers[i]);
    reply.push_back(0x00);
    return reply;
}

// The reader waits for a card: the presented card comes at its moment, unless the reader's own
// wait ends first with a lone 00. A new request replaces an answer still pending.
void ReadCard(Printer& printer, ByteView command) {
    PeripheralConfig::Magnetic& reader = printer.Config().peripherals.magnetic;
    PrinterState::Readers& state = printer.State().readers;
    const Millis now = NowMs();
    printer.CancelTimedReplies();
    state.magneticWaiting = true;
    if (reader.swipes.items.empty())
        state.swipeDueMs.reset();
    else if (!state.swipeDueMs)
        state.swipeDueMs = now + reader.swipeDelayMs;

    const Millis noCardAt = now + reader.noCardAnswerMs;
    if (state.swipeDueMs && *state.swipeDueMs <= noCardAt) {
        const Millis swipeAt = std::max(now, *state.swipeDueMs);
        state.swipeDueMs.reset();
        printer.ReplyDataAt(TrackReply(*reader.swipes.Take(), command[2]), swipeAt);
    } else {
        printer.ReplyDataAt({NoCardYet}, noCardAt);
    }
}

// A card swiped after the host gave up the read is lost.
void ReleaseReader(Printer& printer, ByteView) {
    PrinterState::Readers& state = printer.State().readers;
    if (!state.magneticWaiting)
        return;
    state.magneticWaiting = false;
    printer.CancelTimedReplies();
    printer.ReplyData({ReleaseAnswer});
}

constexpr auto Rows = std::to_array<CommandRow>({
    {"ESC ?", "\033?", 1, nullptr, ReadCard},
    // Only a waiting magnetic reader takes a 00 for its release; at any other time it is noise.
    {"NUL", "\0"sv, 0, nullptr, ReleaseReader},
});

// --- Request frames of the smart card and universal readers ----------------------------------

constexpr std::size_t FrameHeader = 4;
constexpr std::uint8_t SmartCardFailed = 0x01;
constexpr std::uint8_t MifareNoCard = 0x01;
constexpr std::uint8_t MifareUnknownStep = 0x02;
constexpr std::uint8_t SmartCardSlots = 2;

Bytes Framed(std::uint8_t first, const Bytes& data) {
    Bytes reply{first, 0x00, static_cast<std::uint8_t>(data.size() >> 8),
                static_cast<std::uint8_t>(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

Bytes SmartCardReply(bool done, const Bytes& data = {}) {
    return Framed(done ? 0x00 : SmartCardFailed, data);
}

Bytes Serial(std::uint32_t serial) {
    return {static_cast<std::uint8_t>(serial >> 24), static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial)};
}

std::optional<Bytes> SmartCardPower(SimRecord& record, ByteView data) {
    record.state.readers.smartCardPowered = data[0] != 0;
    return SmartCardReply(true);
}

std::optional<Bytes> SmartCardSelectSlot(SimRecord& record, ByteView data) {
    if (data[0] >= SmartCardSlots)
        return SmartCardReply(false);
    record.state.readers.smartCardSlot = data[0];
    return SmartCardReply(true);
}

std::optional<Bytes> SmartCardReset(SimRecord& record, ByteView) {
    const PeripheralConfig::SmartCard& reader = record.config.peripherals.smartCard;
    const std::uint8_t slot = record.state.readers.smartCardSlot;
    if (reader.atr[slot].empty())
        return SmartCardReply(false);
    Bytes answer{reader.protocol[slot]};
    answer.insert(answer.end(), reader.atr[slot].begin(), reader.atr[slot].end());
    return SmartCardReply(true, answer);
}

std::optional<Bytes> UrInfo(SimRecord& record, ByteView) {
    const std::string& info = record.config.peripherals.universalReader.info;
    return Framed(0x01, Bytes(info.begin(), info.end()));
}

std::optional<Bytes> UrLed(SimRecord& record, ByteView data) {
    record.state.readers.urLed = data[1];
    return Framed(0x02, {});
}

Bytes MifareStep(const PeripheralConfig::UniversalReader& reader, ByteView data) {
    switch (data[0]) {
    case 0x00: // power on
    case 0x01: // configure
        return {0x00};
    case 0x02: {
        if (!reader.cardInField)
            return {MifareNoCard};
        return {0x00, reader.requestAnswer[0], reader.requestAnswer[1]};
    }
    case 0x03: {
        if (!reader.cardInField)
            return {MifareNoCard};
        Bytes answer{0x00};
        const Bytes serial = Serial(reader.serial);
        answer.insert(answer.end(), serial.begin(), serial.end());
        answer.resize(std::min(answer.size(), reader.anticollisionReplyBytes));
        return answer;
    }
    case 0x04: {
        const bool selected = reader.cardInField && data.size() == 5 &&
                              std::equal(data.begin() + 1, data.end(), Serial(reader.serial).begin());
        return selected ? Bytes{0x00, reader.selectAnswer} : Bytes{MifareNoCard, 0x00};
    }
    default:
        return {MifareUnknownStep};
    }
}

std::optional<Bytes> Mifare(SimRecord& record, ByteView data) {
    if (data.empty())
        return std::nullopt;
    return Framed(0x39, MifareStep(record.config.peripherals.universalReader, data));
}

using ReaderHandler = std::optional<Bytes> (*)(SimRecord& record, ByteView data);

struct ReaderRequest {
    bool smartCard; // else the universal reader
    std::uint8_t command;
    std::optional<std::size_t> dataLength; // none: any
    ReaderHandler answer;
};

// On the KVD family both readers share channel 16; the data length tells power from LED.
constexpr auto ReaderRequests = std::to_array<ReaderRequest>({
    {true, 0x02, 1, SmartCardPower},
    {true, 0x06, 1, SmartCardSelectSlot},
    {true, 0x10, 0, SmartCardReset},
    {false, 0x01, 0, UrInfo},
    {false, 0x02, 2, UrLed},
    {false, 0x39, std::nullopt, Mifare},
});

bool Installed(const SimRecord& record, bool smartCard) {
    const PeripheralConfig& peripherals = record.config.peripherals;
    return smartCard ? peripherals.smartCard.installed : peripherals.universalReader.installed;
}

} // namespace

std::span<const CommandRow> ReaderCommands() {
    return Rows;
}

std::optional<Bytes> ReaderAnswer(SimRecord& record, std::uint8_t channel, ByteView request) {
    if (request.size() < FrameHeader)
        return std::nullopt;
    const ByteView data = request.subspan(FrameHeader);
    if (data.size() != static_cast<std::size_t>(request[2] << 8 | request[3]))
        return std::nullopt;
    const std::uint8_t smartCardChannel = FamilyOf(record.config.model) == 3 ? 16 : 2;
    for (const ReaderRequest& row : ReaderRequests) {
        const std::uint8_t rowChannel = row.smartCard ? smartCardChannel : 16;
        if (channel == rowChannel && request[0] == row.command &&
            (!row.dataLength || *row.dataLength == data.size()))
            return Installed(record, row.smartCard) ? row.answer(record, data) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace quillset::sim
