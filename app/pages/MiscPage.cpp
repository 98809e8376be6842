#include "app/pages/MiscPage.h"

#include "driver/LogoPaperTables.h"
#include "driver/MiscOperations.h"
#include "ui_Mainform.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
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

// The feed button's tag holds the direction of its next press.
const char* const FeedDirectionTag = "tag";
enum FeedDirection : int { FeedForward = 0, FeedBackward = 1 };

const QString SpoolerDocumentName = QStringLiteral("Testdoc");

} // namespace

TMiscPage::TMiscPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer) : TPage(window, form, printer) {
    m_ui->FeedPaper->setProperty(FeedDirectionTag, FeedForward);
    // Hidden, the feed length keeps its room, so that its group does not shift.
    QSizePolicy keepsRoom = m_ui->FeedLines->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_ui->FeedLines->setSizePolicy(keepsRoom);
    OnUserAction(m_ui->RefreshPrinters, &QAbstractButton::clicked, &TMiscPage::RefreshPrintersClick);
    OnUserAction(m_ui->WinPrint, &QAbstractButton::clicked, &TMiscPage::WinPrintClick);
    OnUserAction(m_ui->PrintShortTest, &QAbstractButton::clicked, &TMiscPage::PrintShortTestClick);
    OnUserAction(m_ui->PrintLongTest, &QAbstractButton::clicked, &TMiscPage::PrintLongTestClick);
    OnUserAction(m_ui->LineFeed, &QAbstractButton::clicked, &TMiscPage::LineFeedClick);
    OnUserAction(m_ui->Beep, &QAbstractButton::clicked, &TMiscPage::BeepClick);
    OnUserAction(m_ui->TotalReset, &QAbstractButton::clicked, &TMiscPage::TotalResetClick);
    OnUserAction(m_ui->TurnOff, &QAbstractButton::clicked, &TMiscPage::TurnOffClick);
    OnUserAction(m_ui->FeedPaper, &QAbstractButton::clicked, &TMiscPage::FeedPaperClick);
    window.OnUserAction(m_ui->ShowTraffic, &QAbstractButton::clicked, &window, &TMainF::ShowTrafficClick);
}

// --- Printing through the operating system -----------------------------------------------------

void TMiscPage::RefreshPrintersClick() {
    m_ui->Printers->clear();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        if (NamesAModel(name))
            m_ui->Printers->addItem(name);
    m_ui->Printers->setCurrentIndex(-1);
}

// The memo's text over the whole printable area, word-wrapped and centred line by line. Whatever
// the spooler makes of it is not reported.
void TMiscPage::WinPrintClick() {
    const QString printerName = m_ui->Printers->currentText();
    if (printerName.isEmpty())
        return;
    QPrinter printer(QPrinterInfo::printerInfo(printerName), QPrinter::HighResolution);
    printer.setDocName(SpoolerDocumentName);
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    painter.drawText(QRect(0, 0, printer.width(), printer.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     m_ui->Memo->toPlainText());
    painter.end();
}

// --- Misc functions --------------------------------------------------------------------------

void TMiscPage::PrintShortTestClick() {
    WithPrinter(tr("Print Short Test"),
                [](TDPrinter& printer, Outcome& outcome) { PrintSelfTest(printer, outcome, false); });
}

void TMiscPage::PrintLongTestClick() {
    WithPrinter(tr("Print Long Test"),
                [](TDPrinter& printer, Outcome& outcome) { PrintSelfTest(printer, outcome, true); });
}

void TMiscPage::LineFeedClick() {
    WithPrinter(tr("LineFeed"), [](TDPrinter& printer, Outcome& outcome) {
        outcome.Command("the line feed", [&] { return printer.FeedLine(); });
    });
}

void TMiscPage::BeepClick() {
    WithPrinter(tr("Generate Beep"), [](TDPrinter& printer, Outcome& outcome) {
        outcome.Command("the beep", [&] { return printer.Send(BeepCommand); });
    });
}

void TMiscPage::TotalResetClick() {
    WithPrinter(tr("Total Printer Reset"), &ResetPrinter);
}

// The printer switches itself off and the port is closed with it; whether it took the command
// is the last word on the status line.
void TMiscPage::TurnOffClick() {
    WithPrinter(tr("Turn Printer Off"), &TurnPrinterOff);
}

// The direction turns only when the printer took the feed: the button's next press must do what
// the paper has not done yet.
void TMiscPage::FeedPaperClick() {
    WithPrinter(tr("Feed Paper"), [this](TDPrinter& printer, Outcome& outcome) {
        if (m_ui->FeedPaper->property(FeedDirectionTag).toInt() == FeedForward) {
            const auto lines = static_cast<std::uint8_t>(m_ui->FeedLines->value());
            if (outcome.Command("the forward feed", [&] { return printer.Send(FeedForwardCommand(lines)); }))
                ShowFeedDirection(FeedBackward);
        } else if (outcome.Command("the backward feed", [&] { return printer.Send(FeedBackwardCommand); })) {
            ShowFeedDirection(FeedForward);
        }
    });
}

void TMiscPage::ShowFeedDirection(int direction) {
    m_ui->FeedPaper->setProperty(FeedDirectionTag, direction);
    m_ui->FeedPaper->setText(direction == FeedForward ? tr("Feed Forward") : tr("Feed Backward"));
    m_ui->FeedLines->setVisible(direction == FeedForward);
}

} // namespace quillset
