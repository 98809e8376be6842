// The Misc page: printing through an installed printer driver, test prints, paper and power.
#include "app/Mainform.h"
#include "app/Placement.h"
#include "app/TrafficWindow.h"
#include "driver/LogoPaperTables.h"
#include "driver/MiscOperations.h"
#include "ui_Mainform.h"

#include <QKeySequence>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QShortcut>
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

void TMainF::ConnectMiscHandlers() {
    m_ui->FeedPaper->setProperty(FeedDirectionTag, FeedForward);
    OnUserAction(m_ui->RefreshPrinters, &QAbstractButton::clicked, &TMainF::RefreshPrintersClick);
    OnUserAction(m_ui->WinPrint, &QAbstractButton::clicked, &TMainF::WinPrintClick);
    OnUserAction(m_ui->PrintShortTest, &QAbstractButton::clicked, &TMainF::PrintShortTestClick);
    OnUserAction(m_ui->PrintLongTest, &QAbstractButton::clicked, &TMainF::PrintLongTestClick);
    OnUserAction(m_ui->LineFeed, &QAbstractButton::clicked, &TMainF::LineFeedClick);
    OnUserAction(m_ui->Beep, &QAbstractButton::clicked, &TMainF::BeepClick);
    OnUserAction(m_ui->TotalReset, &QAbstractButton::clicked, &TMainF::TotalResetClick);
    OnUserAction(m_ui->TurnOff, &QAbstractButton::clicked, &TMainF::TurnOffClick);
    OnUserAction(m_ui->FeedPaper, &QAbstractButton::clicked, &TMainF::FeedPaperClick);
    OnUserAction(m_ui->ShowTraffic, &QAbstractButton::clicked, &TMainF::ShowTrafficClick);
    auto* showTraffic = new QShortcut(QKeySequence(Qt::Key_F12), this);
    showTraffic->setObjectName(QStringLiteral("TrafficShortcut"));
    OnUserAction(showTraffic, &QShortcut::activated, &TMainF::ShowTrafficClick);
}

// --- Traffic view --------------------------------------------------------------------------------

// Made on first use; the printer and the modem tell it their traffic while it is shown, and
// nothing is spent on it otherwise.
void TMainF::ShowTrafficClick() {
    if (!traffic_) {
        traffic_ = new TTrafficWindow(this);
        connect(traffic_, &TTrafficWindow::shownChanged, this, [this](bool shown) {
            TrafficSink* sink = shown ? &traffic_->Model() : nullptr;
            printer_.SetTrafficSink(sink);
            modem::SetModemTrafficSink(sink);
        });
        MoveBeside(*traffic_, *this);
    }
    traffic_->show();
    traffic_->raise();
    traffic_->activateWindow();
}

// --- Printing through the operating system -----------------------------------------------------

void TMainF::RefreshPrintersClick() {
    m_ui->Printers->clear();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        if (NamesAModel(name))
            m_ui->Printers->addItem(name);
    m_ui->Printers->setCurrentIndex(-1);
}

// The memo's text over the whole printable area, word-wrapped and centred line by line. Whatever
// the spooler makes of it is not reported.
void TMainF::WinPrintClick() {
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

void TMainF::PrintShortTestClick() {
    WithPrinter(tr("Print Short Test"),
                [](TDPrinter& printer, Outcome& outcome) { PrintSelfTest(printer, outcome, false); });
}

void TMainF::PrintLongTestClick() {
    WithPrinter(tr("Print Long Test"),
                [](TDPrinter& printer, Outcome& outcome) { PrintSelfTest(printer, outcome, true); });
}

void TMainF::LineFeedClick() {
    WithPrinter(tr("LineFeed"), [](TDPrinter& printer, Outcome& outcome) {
        outcome.Command("the line feed", [&] { return printer.FeedLine(); });
    });
}

void TMainF::BeepClick() {
    WithPrinter(tr("Generate Beep"), [](TDPrinter& printer, Outcome& outcome) {
        outcome.Command("the beep", [&] { return printer.Send(BeepCommand); });
    });
}

void TMainF::TotalResetClick() {
    WithPrinter(tr("Total Printer Reset"), &ResetPrinter);
}

// The printer switches itself off and the port is closed with it; whether it took the command
// is the last word on the status line.
void TMainF::TurnOffClick() {
    WithPrinter(tr("Turn Printer Off"), &TurnPrinterOff);
}

// The direction turns only when the printer took the feed: the button's next press must do what
// the paper has not done yet.
void TMainF::FeedPaperClick() {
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

void TMainF::ShowFeedDirection(int direction) {
    m_ui->FeedPaper->setProperty(FeedDirectionTag, direction);
    m_ui->FeedPaper->setText(direction == FeedForward ? tr("Feed Forward") : tr("Feed Backward"));
    m_ui->FeedLines->setVisible(direction == FeedForward);
}

} // namespace quillset
