// Tagged text as a page or a caller hands it to PrintTaggedText: the tags, the option word and
// the word wrap, on one connection over a quiet line (FuzzLine.h) to a scripted
// printer that takes in whatever is printed.
#include "FuzzLine.h"
#include "ScriptedPeer.h"
#include "driver/TDPrinter.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// One peer and one connected printer for the whole run: the text gets no replies.
struct Connection {
    Connection() {
        if (!quillset::fuzz::ConnectToPeer(printer, line, quillset::FamilyNumber(quillset::Family::MVT26)))
            std::abort();
    }
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
    quillset::fuzz::ScriptedPeer peer{line, quillset::fuzz::PeerModel::Plain};
    quillset::TDPrinter printer;
};

} // namespace

// Bytes 0 and 1 are the option word, the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static const auto connection = std::make_unique<Connection>();
    const std::uint32_t options = data[0] | (std::uint32_t{data[1]} << 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    static_cast<void>(connection->printer.PrintTaggedText(text, options));
    return 0;
}
