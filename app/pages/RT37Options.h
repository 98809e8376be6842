#pragma once

namespace quillset {

// Items of the RT-37 option list (`RT37Setup`): Get Information checks them from the registers,
// the Setup page builds the registers from them, and each group's first item enables the rest.
enum RT37Option : int {
    OptionSound = 0,
    OptionFirstBeep = 1,
    OptionLastBeep = 4,
    OptionRawAutoactive = 5,
    OptionProtocolAutoactive = 6,
    OptionUsbA = 7,
    OptionUsbAVbusOff = 11,
    OptionUsbALast = 11,
    OptionUsbB = 12,
    OptionUsbBLast = 15,
};

} // namespace quillset
