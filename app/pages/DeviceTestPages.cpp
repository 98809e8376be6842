// Each print of a device test page prints what was read as a small report in the tag language.
#include "app/pages/DeviceTestPages.h"

#include "app/MessageBox.h"
#include "driver/BarcodeRules.h"
#include "driver/BarcodeTables.h"
#include "driver/HeadLimits.h"
#include "driver/MiscOperations.h"
#include "driver/PrinterText.h"
#include "driver/ReaderOperations.h"
#include "driver/SettingsCommands.h"
#include "link/Clock.h"
#include "ui_Mainform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

namespace {

// A swipe is awaited this long, then the read gives up by itself.
constexpr std::uint16_t SwipeTimeoutSeconds = 10;

// Index in the SCSlot list. SCPrintClick compares with it to add the SAM line to the report.
constexpr int SamSlot = 1;

// How long an LED stays on in URLedClick. With two LEDs the test pauses for 800 ms in all.
constexpr std::uint32_t LedStepMs = 400;
// These numbers go to UrLed unchanged.
enum UrLedValue : std::uint8_t { LedOff = 0, LedFirst = 1, LedSecond = 2 };

// The print type, by index of the print type list, that a scanned symbology is printed again as.
struct ScannedPrintType {
    // The low byte of the type the scanner reports. Several codes can lead to one print type: 8,
    // 72 and 136, which lie 64 apart, all print as type 0.
    std::uint8_t scannedCode;
    int printType;
};
// clang-format off
constexpr auto ScannedPrintTypes = std::to_array<ScannedPrintType>({
    {8, 0}, {72, 0}, {136, 0},                                   // UPC-A
    {9, 1}, {16, 1}, {73, 1}, {80, 1}, {137, 1}, {144, 1},       // UPC-E
    {11, 2}, {75, 2}, {139, 2},                                  // EAN-13
    {10, 3}, {74, 3}, {138, 3},                                  // EAN-8
    {1, 4}, {19, 4},                                             // CODE 39
    {6, 5},                                                      // ITF
    {2, 6},                                                      // CODABAR
    {7, 7},                                                      // CODE 93
    {3, Code128Index}, {15, Code128Index},                       // CODE 128
    {17, Pdf417Index},                                           // PDF-417
});
// clang-format on

// -1 for a symbology that no print type stands for.
int PrintTypeOfScan(std::uint8_t code) {
    // Code 75 finds the EAN-13 row and gives 2. Code 200 is in no row, so the search ends at end()
    // and the answer is -1, which leaves the chosen print type alone in ShowScannedBarcode.
    const auto* row =
        std::find_if(ScannedPrintTypes.begin(), ScannedPrintTypes.end(),
                     [code](const ScannedPrintType& entry) { return entry.scannedCode == code; });
    return row == ScannedPrintTypes.end() ? -1 : row->printType;
}

// The sizes of the two-dimensional barcodes in the order of their size index.
constexpr std::array<int, 4> Pdf417ModuleWidths{2, 7, 12, 20};
constexpr std::array<int, 4> Pdf417RowHeights{4, 9, 15, 20};
// The printer call gets the index, not the size shown: choosing "8" sends 3. A change of order
// here changes what an index stands for.
constexpr std::array<int, QrSizeCount> QrSizes{1, 4, 6, 8, 10, 12, 14};
// Ties the length of the list from Pdf417SizeNames, 4 widths by 4 heights, to the number of sizes
// declared elsewhere.
static_assert(Pdf417ModuleWidths.size() * Pdf417RowHeights.size() == Pdf417SizeCount);

// Height runs fastest, so the size index is the width's index times 4 plus the height's index.
// Index 6 is width 7 (index 1) and height 15 (index 2). Swapping the loops would make the list
// name other sizes than its indexes send.
QStringList Pdf417SizeNames() {
    QStringList names;
    for (const int width : Pdf417ModuleWidths)
        for (const int height : Pdf417RowHeights)
            names << TMainF::tr("Width=%1, Height=%2").arg(width).arg(height);
    return names;
}

QStringList QrSizeNames() {
    QStringList names;
    for (const int size : QrSizes)
        names << QString::number(size);
    return names;
}

// The printer's texts are single-byte; what the code page cannot hold prints as "?".
std::string Narrow(const QString& text) {
    // Latin-1 maps a character to one byte, and Wide maps it back, so text read from the printer
    // can be shown and printed again with the same bytes.
    return text.toLatin1().toStdString();
}

// Given a plain char pointer, the view ends at the first zero byte; given a string, its whole
// length is converted.
QString Wide(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// While the reader waits for a card the operator can give up, with the dialog's button or Esc.
// The window takes no input meanwhile (app/InputBlocker.h); the dialog is not modal, so that the
// window manager's close still reaches the window.
class SwipeWait {
public:
    // The bar counts whole seconds from 0 to the timeout. The dialog lives as long as this object,
    // so it disappears when the read returns, whatever the result.
    SwipeWait(QWidget* window, int seconds)
        : dialog_(TMainF::tr("Swipe the card through the reader..."), TMainF::tr("Cancel"), 0, seconds,
                  window) {
        dialog_.setObjectName(QStringLiteral("SwipeWait"));
        dialog_.setWindowTitle(TMainF::tr("Magnetic Card"));
        dialog_.setWindowModality(Qt::NonModal);
        // With these two on, a bar that reaches its maximum would reset and hide the dialog while
        // the read may still be making its last polls.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // By default a progress dialog holds itself back for a while. Here the prompt is needed at
        // once, as the reader is already about to wait.
        dialog_.setMinimumDuration(0);
        dialog_.setValue(0);
        dialog_.show();
        elapsed_.start();
    }

    // Lets the dialog take the operator's input; asked by the read between its polls.
    bool Cancelled() {
        // The read occupies the thread that handles the window's events. Without this call the
        // dialog would neither repaint nor notice a click on Cancel.
        QCoreApplication::processEvents();
        // Whole seconds, held at the maximum: 9900 ms shows 9, and 11200 ms shows 10 when the
        // timeout is 10 seconds, should the read overrun a little.
        dialog_.setValue(std::min(dialog_.maximum(), static_cast<int>(elapsed_.elapsed() / 1000)));
        return dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
    QElapsedTimer elapsed_;
};

} // namespace

TDeviceTestPages::TDeviceTestPages(TMainF& window, Ui::TMainF& form, TDPrinter& printer)
    : TPage(window, form, printer) {
    OnUserAction(m_ui->Scan, &QAbstractButton::clicked, &TDeviceTestPages::ScanClick);
    OnUserAction(m_ui->Print, &QAbstractButton::clicked, &TDeviceTestPages::PrintClick);
    OnUserAction(m_ui->ScanBarcode, &QAbstractButton::clicked, &TDeviceTestPages::ScanBarcodeClick);
    OnUserAction(m_ui->PrintBarcode, &QAbstractButton::clicked, &TDeviceTestPages::PrintBarcodeClick);
    // activated is raised by the operator's choice and not by setCurrentIndex, so code that
    // changes the type must call ApplyBarcodeSizeList itself, as ShowScannedBarcode does.
    OnUserAction(m_ui->PrintBarType, &QComboBox::activated, &TDeviceTestPages::PrintBarTypeChange);
    OnUserAction(m_ui->SCReset, &QAbstractButton::clicked, &TDeviceTestPages::SCResetClick);
    OnUserAction(m_ui->SCPrint, &QAbstractButton::clicked, &TDeviceTestPages::SCPrintClick);
    OnUserAction(m_ui->MFRead, &QAbstractButton::clicked, &TDeviceTestPages::MFReadClick);
    OnUserAction(m_ui->MFPrint, &QAbstractButton::clicked, &TDeviceTestPages::MFPrintClick);
    OnUserAction(m_ui->URGetInfo, &QAbstractButton::clicked, &TDeviceTestPages::URGetInfoClick);
    OnUserAction(m_ui->URLed, &QAbstractButton::clicked, &TDeviceTestPages::URLedClick);
}

// --- Magnetic Card ---------------------------------------------------------------------------

void TDeviceTestPages::ScanClick() {
    // The tracks are emptied inside the printer action, so a card read earlier stays on the page
    // until a new read really begins.
    WithPrinter(tr("Scan It!"), [this](TDPrinter& printer, Outcome& outcome) {
        for (QLineEdit* track : {m_ui->Track1, m_ui->Track2, m_ui->Track3})
            track->clear();
        m_ui->Scan->setEnabled(false);
        // The emptied tracks and the disabled button are drawn before the wait begins.
        QCoreApplication::processEvents();
        ReadMagneticCard(printer, outcome);
        m_ui->Scan->setEnabled(true);
    });
}

// The member does the waiting dialog and the fields; the free function of the same name does the
// exchange with the reader. The call needs its quillset:: prefix because the member's name hides
// the function.
void TDeviceTestPages::ReadMagneticCard(TDPrinter& printer, Outcome& outcome) {
    SwipeWait wait(&window_, SwipeTimeoutSeconds);
    // The lambda refers to wait, which therefore has to be declared before the call and outlive
    // it. When no tracks come back, the fields stay empty as ScanClick left them.
    const std::optional<MagneticTracks> tracks = quillset::ReadMagneticCard(
        printer, outcome, SwipeTimeoutSeconds, [&wait] { return wait.Cancelled(); });
    if (!tracks)
        return;
    m_ui->Track1->setText(Wide(tracks->track1.data()));
    m_ui->Track2->setText(Wide(tracks->track2.data()));
    m_ui->Track3->setText(Wide(tracks->track3.data()));
}

// Prints what the fields hold, edited or not. The texts are taken before the printer action
// starts. An empty track still gets its heading.
void TDeviceTestPages::PrintClick() {
    const std::string track1 = Narrow(m_ui->Track1->text());
    const std::string track2 = Narrow(m_ui->Track2->text());
    const std::string track3 = Narrow(m_ui->Track3->text());
    WithPrinter(tr("Print It!"), [&](TDPrinter& printer, Outcome& outcome) {
        PrintTextBlocks(printer, outcome,
                        {{"[+B][=C][+DW]CARD DATA\r\n"},
                         {"\r\n[+B]Track1: "},
                         {track1},
                         {"\r\n[+B]Track2: "},
                         {track2},
                         {"\r\n[+B]Track3: "},
                         {track3}});
    });
}

// --- Barcode ---------------------------------------------------------------------------------

void TDeviceTestPages::ScanBarcodeClick() {
    WithPrinter(tr("Scan It!"), [this](TDPrinter& printer, Outcome& outcome) {
        // The data to print is emptied along with the scan result, so that after a failed scan the
        // previous barcode cannot be printed by mistake.
        for (QLineEdit* field : {m_ui->ScanBarType, m_ui->ScanBarData, m_ui->PrintBarData})
            field->clear();
        // The type is cut to its low byte before the lookup: 0x0148 becomes 0x48, which is 72 and
        // prints as UPC-A.
        if (const std::optional<ScannedBarcode> barcode = ScanBarcode(printer, outcome))
            ShowScannedBarcode(static_cast<std::uint8_t>(barcode->type & 0xFF), Wide(barcode->data));
    });
}

// The scanned text goes into two fields, one as the result and one as the data PrintBarcodeClick
// reads. With CODE 39 chosen, a scan of code 17 switches the print type to PDF-417 and fills its
// sizes; an unknown code changes the texts and leaves the type.
void TDeviceTestPages::ShowScannedBarcode(std::uint8_t code, const QString& scanned) {
    m_ui->ScanBarType->setText(Wide(TDPrinter::BarcodeTypeName(code)));
    m_ui->ScanBarData->setText(scanned);
    m_ui->PrintBarData->setText(scanned);
    // A scan picks the type to print it as; the size list must then fit that type, or a PDF-417
    // would be printed with no size chosen. The same type again keeps the operator's size.
    const int printType = PrintTypeOfScan(code);
    if (printType >= 0 && printType != m_ui->PrintBarType->currentIndex()) {
        m_ui->PrintBarType->setCurrentIndex(printType);
        ApplyBarcodeSizeList();
    }
}

void TDeviceTestPages::PrintBarTypeChange() {
    ApplyBarcodeSizeList();
}

// Called after a change of print type. For one-dimensional types the list is just hidden and keeps
// its old entries, which does no harm as PrintBarcodeClick passes the size to the two-dimensional
// prints alone.
void TDeviceTestPages::ApplyBarcodeSizeList() {
    const int printType = m_ui->PrintBarType->currentIndex();
    const bool twoDimensional = printType == Pdf417Index || printType == QrCodeIndex;
    m_ui->PrintBarSize->setVisible(twoDimensional);
    m_ui->PrintBarSizeLabel->setVisible(twoDimensional);
    if (!twoDimensional)
        return;
    // The index in the list is the size index sent to the printer. Without the clear, the QR sizes
    // would follow the 16 PDF-417 entries and start at index 16.
    m_ui->PrintBarSize->clear();
    m_ui->PrintBarSize->addItems(printType == Pdf417Index ? Pdf417SizeNames() : QrSizeNames());
    m_ui->PrintBarSize->setCurrentIndex(0);
}

// Data the printer would print nothing of is refused before anything is opened, and bars wider
// than the head once the printer has named itself.
void TDeviceTestPages::PrintBarcodeClick() {
    // A list with nothing chosen has index -1, which would become 255 in a byte; it is taken as
    // the first entry instead. The family and size below are treated the same way.
    const auto printType = static_cast<std::uint8_t>(std::max(0, m_ui->PrintBarType->currentIndex()));
    const QString typed = m_ui->PrintBarData->text();
    if (typed.isEmpty()) {
        ShowRefusal(tr("Type the barcode to print first"));
        return;
    }
    // The check gets the characters as typed. After Narrow, one the code page lacks would already
    // be a "?" and could no longer be told apart. In UTF-32 a character is one element, even where
    // QString needs two.
    const std::u32string characters = typed.toStdU32String();
    const auto family = static_cast<std::uint8_t>(std::max(0, m_ui->Printer->currentIndex()));
    // Before the connection just the family is known, so its widest head sets the limit. The same
    // check runs again below with the width of the connected model, and a barcode that fits the
    // widest head can still be refused there.
    if (const std::optional<std::string> refused =
            PrintRefusal(printType, characters, WidestHeadOfFamily(family), FamilyHeadText(family))) {
        ShowRefusal(QString::fromStdString(*refused));
        return;
    }
    const std::string barcode = Narrow(typed);
    const auto size = static_cast<std::uint8_t>(std::max(0, m_ui->PrintBarSize->currentIndex()));
    WithPrinter(tr("Print It!"), [&](TDPrinter& printer, Outcome& outcome) {
        const std::string name = printer.PrinterName();
        if (const std::optional<std::string> refused =
                PrintRefusal(printType, characters, HeadLimitsFor(name).widthDots, HeadText(name)))
            return outcome.Fail(*refused);
        const bool printed = outcome.Command("the barcode", [&] {
            if (printType == Pdf417Index)
                return printer.BarcodePrintPdf417(size, barcode);
            if (printType == QrCodeIndex)
                return printer.BarcodePrintQr(size, barcode);
            // Position, width and height go out before the barcode, since they apply to the bars
            // printed after them. The two-dimensional prints above return before this and take
            // their size as an argument.
            printer.BarcodeSetHriPosition(PrintedHriPosition);
            printer.BarcodeSetWidth(PrintedModuleWidth);
            printer.BarcodeSetHeight(PrintedBarcodeHeight);
            return printer.BarcodePrint(printType, barcode);
        });
        // The feed follows a successful print; after a failure no paper is moved.
        if (printed)
            outcome.Command("the feed past the tear bar", [&] { return printer.FeedAfterPrint(); });
    });
}

// --- SmartCard -------------------------------------------------------------------------------

void TDeviceTestPages::SCResetClick() {
    // Emptied before the printer is asked. Without an answer the field stays empty, and
    // SCPrintClick then has nothing to print.
    m_ui->Reset->clear();
    const auto slot = static_cast<std::uint8_t>(std::max(0, m_ui->SCSlot->currentIndex()));
    WithPrinter(tr("Reset It!"), [&](TDPrinter& printer, Outcome& outcome) {
        // The field holds the protocol, a space and the ATR in hex. SCPrintClick takes it apart by
        // position, so a change of this layout has to be made there too.
        if (const std::optional<SmartCardAnswer> answer = ResetSmartCard(printer, outcome, slot))
            m_ui->Reset->setText(QStringLiteral("%1 %2")
                                     .arg(answer->protocol)
                                     .arg(QString::fromStdString(SpacedHex(answer->atr))));
        else if (const std::optional<std::string> failure = outcome.OwnFailure())
            ShowMessage(&window_, tr(failure->c_str()), MessageKind::Error);
    });
}

void TDeviceTestPages::SCPrintClick() {
    const QString reset = m_ui->Reset->text();
    if (reset.isEmpty())
        return;
    // Relies on a protocol of one character: "1 3B 65" gives "1" from the first position and "3B
    // 65" from the third, leaving out the space.
    const std::string protocol = Narrow(reset.left(1));
    const std::string atr = Narrow(reset.mid(2));
    const bool samSlot = m_ui->SCSlot->currentIndex() == SamSlot;
    WithPrinter(tr("Print It!"), [&](TDPrinter& printer, Outcome& outcome) {
        std::vector<TextBlock> report{{"[+B][=C][+DW]SMARTCARD DATA\r\n"}};
        if (samSlot)
            report.push_back({"[+B][=C]SAM SLOT\r\n"});
        // The ATR shares a block with its heading, where [-B] ends what [+B] began. The protocol
        // is a block of its own.
        report.insert(report.end(), {{"\r\n[+B]Protocol: ", TDPrinter::TagNoFinalLineBreak},
                                     {protocol},
                                     {"\r\n[+B]ATR: [-B]" + atr, TDPrinter::TagNoFinalLineBreak}});
        PrintTextBlocks(printer, outcome, report);
    });
}

// --- Mifare ----------------------------------------------------------------------------------

// A step that fails is told in the warning colour, as the page always has.
void TDeviceTestPages::MFReadClick() {
    m_ui->MFInfo->clear();
    WithPrinter(
        tr("Read It!"),
        [this](TDPrinter& printer, Outcome& outcome) {
            // A card comes back even when a step has failed, so the outcome has to be asked before
            // the text is shown. On failure MFInfo stays empty instead of showing half a card.
            const MifareCard card = ReadMifareCard(printer, outcome);
            if (!outcome.OwnFailure())
                m_ui->MFInfo->setText(QString::fromStdString(MifareText(card)));
        },
        StatusKind::Warning);
}

void TDeviceTestPages::MFPrintClick() {
    // The report prints the field's text as it stands, so a read has to come first for it to say
    // anything about a card.
    const std::string info = Narrow(m_ui->MFInfo->text());
    WithPrinter(tr("Print It!"), [&](TDPrinter& printer, Outcome& outcome) {
        PrintTextBlocks(printer, outcome, {{"[+B][=C][+DW]MIFARE CARD DATA\r\n\r\n"}, {info}});
    });
}

// --- Universal reader (Misc page) ------------------------------------------------------------

void TDeviceTestPages::URGetInfoClick() {
    m_ui->URInfo->clear();
    WithPrinter(tr("UR Get Info"), [this](TDPrinter& printer, Outcome& outcome) {
        // Zeroed, so that an answer shorter than the buffer ends at a zero byte, where Wide stops.
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        if (!outcome.Read("the reader's information",
                          [&] { return printer.UrOpenInfo(info.data(), info.size()); }))
            return;
        QString text = Wide(info.data());
        // "ABC" followed by CR and LF becomes "ABC". A text of two characters or fewer becomes
        // empty.
        text.chop(2); // its line end
        m_ui->URInfo->setText(text);
        // The information is already on the page at this point, so a close that fails does not
        // take it away.
        outcome.Command("the reader's channel close", [&] { return printer.UrClose(); });
    });
}

void TDeviceTestPages::URLedClick() {
    WithPrinter(tr("UR LED Test"), [](TDPrinter& printer, Outcome& outcome) {
        // The text is not used here. The buffer is needed because UrOpenInfo opens the reader and
        // reads its information in one call, and the LED commands come after that.
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        if (!outcome.Read("the reader's information",
                          [&] { return printer.UrOpenInfo(info.data(), info.size()); }))
            return;
        // LedOff comes last so that the test ends with the LEDs off. It has no pause after it, as
        // there is nothing more to look at.
        for (const std::uint8_t led : {LedFirst, LedSecond, LedOff}) {
            if (!outcome.Command("the LED", [&] { return printer.UrLed(led); }))
                return;
            if (led != LedOff)
                SleepMs(LedStepMs);
        }
        outcome.Command("the reader's channel close", [&] { return printer.UrClose(); });
    });
}

} // namespace quillset
