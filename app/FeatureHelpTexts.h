/*
 * Holds three fixed tables of untranslated English strings, where the position of a string is its
 * link to the check list item it explains. QT_TRANSLATE_NOOP leaves the literal as it is and marks
 * it for the translation tools, so the lookup at run time has to use the same context, TMainF, and
 * exactly the same text; rewording a string detaches its translations. An item added, removed or
 * moved in a list needs the same change here. The declared sizes guard one direction: a string too
 * many does not compile, while one too few leaves a null pointer at the end.
 */
#pragma once

#include <QtGlobal>
#include <array>

namespace quillset {

// The explanations that F1 shows for the items of the three check lists, by item index. They
// are translated as texts of the main window when shown.

inline constexpr std::array<const char*, 17> SupportHelpTexts{
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer has magnetic striper reader installed, or at least the "
                      "firmware supports it."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer can read 3 tracks of the magnetic card at once, if not - "
                      "only 2 are supported."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer has barcode module attached, or at least the firmware "
                      "supports it."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer can use downloadable fonts, logos and can have firmware "
                      "upgrades."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has Infrared support/hardware."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has Bluetooth support/hardware."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer has primary usb installed. This usb controller is used to "
                      "connect an usb handhelds to the printer."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has secondary usb installed."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has Katakana characters support."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has Kanji characters support."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has Korean characters support."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer shows temperatures in Farenhait."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer supports blackmark paper."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the barcode scanner module has been successfully detected."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the barcode scanner module has been initalised."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has downloadable logo loaded."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer has downloadable custom font loaded"),
};

// One text per option. Item 10, the primary controller's wakeup, has a text of its own, so the
// VBUS text explains item 11 and each later item its own option.
inline constexpr std::array<const char*, 16> RT37SetupHelpTexts{
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will play sounds when needed."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will play sound upon turning on. This includes manual turn "
                      "on or upon handheld request."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will play sound when a magnetic card is correctly read."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will play sound when barcode is scanned."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will play sound when a beep command code is sent (BEL)."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will autoactivate in raw serial mode. This means that it "
                      "does not has to be enabled by command and uses plain communication. RT-21 is using "
                      "this way by default."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will autoactivate in protocol serial mode.  This means that "
                      "it does not has to be enabled by command and uses protocol based communication.\r\n"
                      "There's no device that is using this mode now and enabling it is highly not "
                      "recomended!!!"),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer's primary USB controller is enabled."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's primary USB controller is working into slave mode. The "
                      "default is unchecked - master mode, and should be changed ONLY if an USB master is "
                      "intended to be connected!"),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's primary USB controller is working into raw communication "
                      "mode. The default is unchecked - protocol mode and should be changed ONLY if you "
                      "intend to connect device not supporting protocol mode!"),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, USB wakeup support is turned on for the primary USB controller. This "
                      "means that if a supported device is connected (currently only some Blackberry "
                      "handhelds) the printer will sleep to save the battery."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's will turn off the 5V VBUS upon switching off. This will "
                      "prevent wakeup loops on some devices, but will disable the ability to turn on the "
                      "printer from the PDA."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer's secondary USB controller is enabled."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's secondary USB controller is working into slave mode. The "
                      "default is unchecked - master mode, and should be changed ONLY if an USB master is "
                      "intended to be connected!"),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's secondary USB controller is working into raw "
                      "communication mode. The default is unchecked - protocol mode and should be changed "
                      "ONLY if you intend to connect device not supporting protocol mode!"),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, USB wakeup support is turned on. This means that if a supported device "
                      "is connected (currently only some Blackberry handhelds) the printer will sleep to "
                      "save the battery."),
};

// The order is that of the printer's switches: ShowKvdSetup fills row 0 from Feature::Switch1 and
// row 9 from the ninth feature after it, so the ten texts have to keep step with KvdSwitchCount.
// Items 2 and 3 differ in reach: item 2 is about every <LF>, item 3 about one directly after a
// <CR>. With items 1 and 3 both checked, the pair <CR><LF> therefore gives one line feed, from the
// <CR>, while an <LF> standing alone still counts. Item 9 gives the mode of the interface that
// item 8 enables.
inline constexpr std::array<const char*, 10> KvdSetupHelpTexts{
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will play sound messages when needed."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will execute the carriage return code <CR> as a line feed "
                      "<LF>."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will ignore the line feed command <LF>."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will ignore a line feed <LF> that comes right after a "
                      "carriage return <CR>."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will use the small font by default."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer will not look at the paper cover sensor."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's infrared port is enabled for BHT handhelds (BHT IrDA)."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer will not be visible to devices searching for bluetooth "
                      "devices."),
    QT_TRANSLATE_NOOP("TMainF", "If checked, the printer's USB interface is enabled."),
    QT_TRANSLATE_NOOP("TMainF",
                      "If checked, the printer's USB interface is working into slave mode, if not - into "
                      "master mode."),
};

} // namespace quillset
