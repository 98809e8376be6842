/*
 * Supplies the serial port list's tip in Windows port names, translated in TMainF's context.
 */
#include "app/PortList.h"

#include <QCoreApplication>

namespace quillset {

QString PortListHint() {
    return QCoreApplication::translate("quillset::TMainF",
                                       "Select a com port, usually COM1 is the right one");
}

} // namespace quillset
