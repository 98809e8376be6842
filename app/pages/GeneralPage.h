#pragma once

#include "app/pages/Page.h"

#include <initializer_list>
#include <string>

class QAbstractButton;

namespace quillset {

struct PrinterInformation;

// The General page: the printer, port and speed, and Get Information, which reads what the
// printer offers, fills the General page and the setup page of its family, and shows the pages
// that fit it; Detect, the clock and About besides.
class TGeneralPage : public TPage {
public:
    TGeneralPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer);

    void GetSettingsClick();
    void AboutClick();
    // Finds the family and the speed of the printer on the chosen port and selects them.
    void DetectClick();
    void SyncRTCClick();
    void SupportKeyUp(QListWidget* sender, int key);

    // The serial number of the printer Get Information last read, for the settings files.
    const std::string& LastSerial() const { return lastSerial_; }

private:
    // Get Information: what it read shown one group at a time.
    void ResetPagesBeforeReading();
    void MarkWhatWasRead(bool current);
    void ShowFeatures();
    void ShowClock(const PrinterInformation& info);
    void ShowReaderPages();
    void ShowRT37Settings(const PrinterInformation& info);
    void ShowRT37Registers(const PrinterInformation& info);
    void ShowRT37AutoOff(const PrinterInformation& info);
    void ShowKvdSetup();
    void ShowBatteryAndName(const PrinterInformation& info);
    void ShowUniversalReader(const PrinterInformation& info);
    void ShowGeneralBlock(const PrinterInformation& info);
    void ShowBluetoothBlock(const PrinterInformation& info);
    void ShowWifiBlock(const PrinterInformation& info);
    void ShowLanBlock(const PrinterInformation& info);
    void OfferSettingsWrites(const PrinterInformation& info);
    void OfferWrites(std::initializer_list<QAbstractButton*> buttons, bool everythingRead);

    std::string lastSerial_;
};

} // namespace quillset
