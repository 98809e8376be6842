#include "driver/TrafficNames.h"

#include <algorithm>
#include <cstring>

namespace quillset {

namespace {

// The array's size is fixed, so a missing row would leave an empty one at the end. With prefix
// size 0 and length 0 it would fit every command and hide the text and size fallbacks.
static_assert(!CommandNames.back().name.empty(), "every row of CommandNames is filled in");

constexpr std::size_t TextShownMax = 40;

// The size test comes first so that the comparison never reads past a short command. The row's
// length counts the prefix too: ESC with AlignmentCode is the barcode state at 12 bytes and the
// alignment at 3, and fits neither row at 4.
bool Fits(const CommandName& row, std::span<const std::uint8_t> command) {
    return command.size() >= row.prefix.size && (row.length == 0 || row.length == command.size()) &&
           std::equal(row.prefix.bytes.begin(), row.prefix.bytes.begin() + row.prefix.size, command.begin());
}

// Printable characters as they are, anything else as a dot, up to the NUL and TextShownMax.
std::string ShownText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (byte == 0x00 || text.size() == TextShownMax)
            break;
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    return text;
}

// The first blank decides between reading and writing: "16" reads register 16, "16 1" writes 1 to
// it. Later blanks stay in the value, and the display limit covers number and value together.
std::string RegisterMeaning(std::string_view prefix, std::span<const std::uint8_t> argument) {
    const std::string text = ShownText(argument);
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return std::string(prefix) + " read register " + text;
    return std::string(prefix) + " write register " + text.substr(0, blank) + " = " + text.substr(blank + 1);
}

// Expects only the bytes behind the row's prefix. An argument too short for its number, character
// or size leaves the bare name, which keeps the indexing below within the span.
std::string ArgumentMeaning(const CommandName& row, std::span<const std::uint8_t> argument) {
    const std::string name(row.name);
    switch (row.argument) {
    case CommandArgument::None:
        return name;
    case CommandArgument::Number:
        return argument.empty() ? name : name + " " + std::to_string(argument[0]);
    case CommandArgument::Character:
        return argument.empty() ? name : name + " " + ShownText(argument.first(1));
    case CommandArgument::Size:
        return argument.size() < 2
                   ? name
                   : name + " " + std::to_string(argument[0]) + " x " + std::to_string(argument[1]);
    case CommandArgument::Register:
        return RegisterMeaning(name, argument);
    case CommandArgument::Text:
        return name + " " + ShownText(argument);
    }
    // Reached only by a value outside the enumeration.
    return name;
}

// Line ends count as text here, though ShownText draws them as dots: "Hi" with CR LF is told as
// "Hi..". No bytes at all are not text and end up as "0 bytes".
bool IsText(std::span<const std::uint8_t> bytes) {
    return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) {
        return (byte >= 0x20 && byte < 0x7F) || byte == 0x0D || byte == 0x0A;
    });
}

std::string ChannelText(std::uint8_t channel) {
    return "channel " + std::to_string(channel);
}

// Meant for replies the caller has already found unsuccessful, as any reply for this channel
// without the busy flag is told as an error. Busy wins when other flags are set as well.
std::string FailureMeaning(std::uint8_t channel, const ChannelHeader& reply) {
    if (reply[0] != channel && reply[0] != Acknowledgement(channel))
        return "not a link reply";
    if (reply[1] & BusyFlag)
        return "busy";
    return "error: reopen " + ChannelText(channel);
}

bool Accepted(std::uint8_t channel, const ChannelHeader& reply) {
    return reply[0] == Acknowledgement(channel) && (reply[1] & RefusedFlags) == 0;
}

} // namespace

std::string CommandMeaning(std::span<const std::uint8_t> command) {
    for (const CommandName& row : CommandNames)
        if (Fits(row, command))
            return ArgumentMeaning(row, command.subspan(row.prefix.size));
    if (IsText(command))
        return "text \"" + ShownText(command) + "\"";
    return std::to_string(command.size()) + " bytes";
}

std::string HeaderMeaning(const ChannelHeader& header) {
    // The byte may hold a value that is no LinkRequest; it then leaves the switch as Data does and
    // is told by its length.
    switch (static_cast<LinkRequest>(header[1])) {
    case LinkRequest::Open:
        return "open " + ChannelText(header[0]);
    case LinkRequest::Close:
        return "close " + ChannelText(header[0]);
    case LinkRequest::Poll:
        return "poll " + ChannelText(header[0]);
    case LinkRequest::Status:
        return "link status request";
    case LinkRequest::Data:
        break;
    }
    return std::to_string(HeaderLength(header)) + " bytes on " + ChannelText(header[0]);
}

std::string AcknowledgementMeaning(std::uint8_t channel, const ChannelHeader& reply) {
    // The first byte decides: the printer took the data whatever its flags say.
    if (reply[0] == Acknowledgement(channel))
        return "taken";
    return FailureMeaning(channel, reply);
}

std::string HeaderReplyMeaning(const ChannelHeader& request, const ChannelHeader& reply) {
    const std::uint8_t channel = request[0];
    if (static_cast<LinkRequest>(request[1]) == LinkRequest::Poll) {
        // A poll needs clear refusal flags besides the acknowledgement before its length is told
        // as waiting bytes.
        if (!Accepted(channel, reply))
            return FailureMeaning(channel, reply);
        const std::size_t waiting = HeaderLength(reply);
        return waiting == 0 ? "nothing waiting" : std::to_string(waiting) + " bytes waiting";
    }
    // For other requests the first byte alone decides, so an acknowledgement with refusal flags
    // still reads "taken".
    return reply[0] == Acknowledgement(channel) ? "taken" : FailureMeaning(channel, reply);
}

std::string TimedOutMeaning(Millis waitedMs, std::size_t got, std::size_t wanted) {
    std::string meaning = "timed out after " + std::to_string(waitedMs) + " ms";
    // With 3 of 32 bytes after 104 ms this gives "timed out after 104 ms, 3 of 32 bytes"; with
    // none, the count is left out.
    if (got > 0)
        meaning += ", " + std::to_string(got) + " of " + std::to_string(wanted) + " bytes";
    return meaning;
}

} // namespace quillset
