#include "paper/CodePages.h"

#include <QStringDecoder>
#include <array>
#include <mutex>

namespace quillset::paper {

namespace {

// By ESC u index. The pages that have no decoder of their own are drawn with the nearest one:
// Lithuanian and Latvian with Baltic 775, Polish with East EU 852, Bulgarian with Russian 866.
constexpr std::array<const char*, 20> CodePageNames{
    "IBM437",       "IBM850",       "IBM860",       "IBM775",       "IBM852",
    "IBM852",       "IBM857",       "IBM775",       "IBM866",       "IBM866",
    "IBM775",       "IBM737",       "IBM862",       "windows-1252", "windows-1250",
    "windows-1254", "windows-1257", "windows-1251", "windows-1253", "windows-1255",
};

using Table = std::array<char32_t, 256>;

Table Decode(const char* name) {
    Table table{};
    QStringDecoder decoder(name);
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const char one = static_cast<char>(byte);
        const QString decoded = decoder.isValid() ? decoder.decode(QByteArrayView(&one, 1)) : QString();
        table[byte] = decoded.size() == 1 ? decoded.front().unicode() : (byte < 0x80 ? char32_t(byte) : U'?');
        decoder.resetState();
    }
    return table;
}

const Table& TableOf(std::size_t index) {
    static std::array<Table, CodePageNames.size()> tables;
    static std::array<std::once_flag, CodePageNames.size()> made;
    std::call_once(made[index], [index] { tables[index] = Decode(CodePageNames[index]); });
    return tables[index];
}

} // namespace

char32_t CharacterOf(unsigned char byte, std::optional<int> codePage) {
    const bool known = codePage && *codePage >= 0 && *codePage < static_cast<int>(CodePageNames.size());
    return TableOf(known ? static_cast<std::size_t>(*codePage) : 0)[byte];
}

} // namespace quillset::paper
