#include "sim/CommandTable.h"

#include <array>

namespace quillset::sim {

// A new command group is one more entry here and a file of its own.
std::span<const std::span<const CommandRow>> CommandGroups() {
    static const std::array<std::span<const CommandRow>, 5> groups{
        ConnectionCommands(), InformationCommands(), ReaderCommands(), BarcodeCommands(), LogoPaperCommands(),
    };
    return groups;
}

} // namespace quillset::sim
