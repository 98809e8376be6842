#pragma once

#include <cstddef>

namespace quillset::bench {

struct CloneResult {
    bool done = false; // every printer took every setting
    double oneMs = 0;  // restore to one printer
    double manyMs = 0; // the same profile cloned to `printers` printers at once
};

// quillset-cli restore of a changed KVD-730 profile, to one simulated printer and then to many at
// once, each printer on a pseudo-terminal of its own at 115200 bit/s, with the real flash pauses.
CloneResult RunClone(std::size_t printers);

} // namespace quillset::bench
