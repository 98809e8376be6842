// The Misc page: printing through an installed printer driver, test prints, paper and power.
#include "app/Mainform.h"
#include "ui_Mainform.h"

#include <QPrinterInfo>
#include <array>

namespace quillset {

namespace {

// Installed printers worth offering: those whose name shows one of the models.
constexpr std::array<const char*, 5> PrinterModelMarks{"630", "730", "RT-48", "RT-21", "RT-37"};

bool NamesAModel(const QString& printerName) {
    return std::any_of(PrinterModelMarks.begin(), PrinterModelMarks.end(), [&](const char* mark) {
        return printerName.contains(QLatin1String(mark), Qt::CaseSensitive);
    });
}

} // namespace

void TMainF::RefreshPrintersClick() {
    m_ui->Printers->clear();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        if (NamesAModel(name))
            m_ui->Printers->addItem(name);
    m_ui->Printers->setCurrentIndex(-1);
}

} // namespace quillset
