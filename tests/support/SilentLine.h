#pragma once

#include "support/PtyPeer.h"

namespace quillset::test {

// A serial line with nothing behind it: a pseudo-terminal whose far end never answers.
using SilentLine = PtyPeer;

} // namespace quillset::test
