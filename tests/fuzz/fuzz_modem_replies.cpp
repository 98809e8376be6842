// What the modem sends back: AT reply lines and their error reports, AT frame texts and the
// DATA payloads of the socket channel with their DLE ETX escape.
#include "FuzzInput.h"
#include "modem/AtEngine.h"
#include "modem/Frames.h"

#include <array>
#include <cstdlib>

namespace {

void ReadLines(std::string_view text) {
    for (const std::string_view line : quillset::modem::SplitLines(text)) {
        if (line.empty())
            std::abort();
        const std::string_view trimmed = quillset::modem::TrimSpaces(line);
        quillset::modem::StripPrefix(trimmed, trimmed.size() / 2);
        if (quillset::modem::IsErrorReport(trimmed))
            quillset::modem::ReportedError(trimmed);
    }
}

// The payload is cut in two at its first byte's value, as two frames would bring it.
void ReadData(std::span<const std::uint8_t> payload) {
    quillset::modem::ReceiveBuffer buffer;
    const std::size_t cut = payload.empty() ? 0 : payload[0] % (payload.size() + 1);
    if (buffer.AppendData(payload.first(cut)))
        buffer.AppendData(payload.subspan(cut));
    if (buffer.Size() > payload.size())
        std::abort();
    std::array<std::uint8_t, 7> some{};
    buffer.Take(some);
    buffer.TakeAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillset::modem::ReplyText text;
    text.Assign(AsBytes(data, size));
    if (text.View().size() > quillset::modem::ReplyText::Capacity)
        std::abort();
    ReadLines(text.View());
    ReadLines(AsText(data, size));
    ReadData(AsBytes(data, size));
    return 0;
}
