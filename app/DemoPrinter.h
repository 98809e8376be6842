#pragma once

#include "app/Mainform.h"

#include <QString>
#include <memory>

namespace quillset {

// The demonstration printer of --simulate, running until this object goes.
class TDemoPrinter {
public:
    virtual ~TDemoPrinter() = default;
    // What the demonstration adds to the window: the Paper panel of what the printer printed.
    virtual void Attach(TMainF& window) = 0;
};

// Starts the printer simulator of the model and points the window at it; nothing, with a message
// on standard error and the exit code, for a model it does not know, a pseudo-terminal it cannot
// get, or a build without the simulator (DemoPrinter_win.cpp: Windows has no pseudo-terminals).
std::unique_ptr<TDemoPrinter> StartDemoPrinter(const QString& modelName, TStartOptions& options,
                                               int& exitCode);

} // namespace quillset
