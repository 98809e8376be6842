/*
 * Refuses --simulate with a message, exit code 2 and null, leaving the options as they were.
 */
#include "app/DemoPrinter.h"

#include <cstdio>

namespace quillset {

std::unique_ptr<TDemoPrinter> StartDemoPrinter(const QString&, TStartOptions&, int& exitCode) {
    std::fprintf(stderr, "quillset: --simulate is not offered here\n");
    exitCode = 2;
    return nullptr;
}

} // namespace quillset
