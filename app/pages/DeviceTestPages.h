#pragma once

#include "app/pages/Page.h"

#include <QString>
#include <cstdint>

namespace quillset {

// The device test pages: the magnetic card, barcode, smart card and Mifare readers, and the
// universal reader tests. Each read shows what the device returned; each print prints it.
class TDeviceTestPages : public TPage {
public:
    TDeviceTestPages(TMainF& window, Ui::TMainF& form, TDPrinter& printer);

    void ScanClick();
    void PrintClick();
    void ScanBarcodeClick();
    void PrintBarcodeClick();
    void PrintBarTypeChange();
    void SCResetClick();
    void SCPrintClick();
    void MFReadClick();
    void MFPrintClick();
    void URGetInfoClick();
    void URLedClick();

private:
    void ReadMagneticCard(TDPrinter& printer, Outcome& outcome);
    void ShowScannedBarcode(std::uint8_t code, const QString& scanned);
    void ApplyBarcodeSizeList();
};

} // namespace quillset
