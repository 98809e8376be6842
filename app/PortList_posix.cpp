#include "app/PortList.h"

#include <QCoreApplication>

namespace quillset {

// COM1 is no port name here.
QString PortListHint() {
    return QCoreApplication::translate(
        "quillset::TMainF", "Select the printer's serial port: ttyUSB0 or ttyACM0 for a USB cable, "
                            "rfcomm0 for Bluetooth, ttyS0 for the computer's own port");
}

} // namespace quillset
