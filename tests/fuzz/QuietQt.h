#pragma once

#include <QtGlobal>

namespace quillset::fuzz {

// Qt's warnings dropped for the rest of the run: a target whose inputs make Qt warn on nearly every
// one would otherwise spend more time writing the warnings than running the code under test.
inline void DropQtMessages() {
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static_cast<void>(previous);
}

} // namespace quillset::fuzz
