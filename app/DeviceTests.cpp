// The device test pages: the magnetic card, barcode, smart card and Mifare readers, and the
// universal reader tests of the Misc page. Each read shows what the device returned; each print
// prints it as a small report in the tag language.
#include "app/Mainform.h"
#include "app/MessageBox.h"
#include "driver/BarcodeTables.h"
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

constexpr int SamSlot = 1;

// How the one-dimensional barcodes of the Barcode page are printed.
constexpr std::uint16_t PageBarcodeHriPosition = 2;
constexpr std::uint16_t PageBarcodeModuleWidth = 2;
constexpr std::uint16_t PageBarcodeHeight = 77;

constexpr std::uint32_t LedStepMs = 400;
enum UrLedValue : std::uint8_t { LedOff = 0, LedFirst = 1, LedSecond = 2 };

// The print type, by index of the print type list, that a scanned symbology is printed again as.
struct ScannedPrintType {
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
    const auto* row =
        std::find_if(ScannedPrintTypes.begin(), ScannedPrintTypes.end(),
                     [code](const ScannedPrintType& entry) { return entry.scannedCode == code; });
    return row == ScannedPrintTypes.end() ? -1 : row->printType;
}

// The sizes of the two-dimensional barcodes in the order of their size index.
constexpr std::array<int, 4> Pdf417ModuleWidths{2, 7, 12, 20};
constexpr std::array<int, 4> Pdf417RowHeights{4, 9, 15, 20};
constexpr std::array<int, QrSizeCount> QrSizes{1, 4, 6, 8, 10, 12, 14};
static_assert(Pdf417ModuleWidths.size() * Pdf417RowHeights.size() == Pdf417SizeCount);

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

// The most data bytes each print command carries: the two-dimensional commands go out whole in
// one block after their prefix and length, GS k has a one-byte length that counts the CODE 128
// prefix "{B" when the data needs it.
std::size_t BarcodeDataLimit(int printType, const QByteArray& data) {
    constexpr std::size_t LengthBytes = 2;
    if (printType == Pdf417Index)
        return TwoDimensionalCommandMax - (Pdf417Prefix.size() + 1) - LengthBytes;
    if (printType == QrCodeIndex)
        return TwoDimensionalCommandMax - (QrPrefix.size() + 2) - LengthBytes;
    const bool getsPrefix =
        printType == Code128Index &&
        (!data.startsWith('{') || static_cast<std::size_t>(data.size()) < Code128PrefixedBelow);
    return BarcodeShortDataMax - (getsPrefix ? Code128SetB.size() : 0);
}

// The printer's texts are single-byte; what the code page cannot hold prints as "?".
std::string Narrow(const QString& text) {
    return text.toLatin1().toStdString();
}

QString Wide(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A value as a fixed number of upper-case hexadecimal digits.
QString HexValue(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Two hexadecimal digits a byte, one space between bytes.
QString SpacedHex(std::span<const std::uint8_t> bytes) {
    QStringList pairs;
    for (const std::uint8_t byte : bytes)
        pairs << QString::fromStdString(HexText(std::span(&byte, 1)));
    return pairs.join(QLatin1Char(' '));
}

// What the Mifare sequence gathered; a non-zero status ends it without a failure.
struct MifareCard {
    std::uint8_t status = 0;
    std::uint32_t serial = 0;
    std::uint8_t rq1 = 0;
    std::uint8_t rq2 = 0;
};

// The message of the step that failed, or an empty text.
QString ReadMifareCard(TDPrinter& printer, MifareCard& card) {
    if (!printer.MifarePowerOn())
        return TMainF::tr("Mifare power on failed!");
    if (!printer.MifareConfig(card.status))
        return TMainF::tr("Mifare config failed!");
    if (card.status != 0)
        return {};
    if (!printer.MifareRequest(card.status, card.rq1, card.rq2))
        return TMainF::tr("Mifare request failed!");
    if (card.status != 0)
        return {};
    if (!printer.MifareAnticollision(card.status, card.serial))
        return TMainF::tr("Mifare anticollision failed!");
    if (card.status != 0)
        return {};
    std::uint8_t unused = 0;
    if (!printer.MifareSelect(card.serial, card.status, unused))
        return TMainF::tr("Mifare selectcard failed!");
    return {};
}

QString MifareText(const MifareCard& card) {
    return TMainF::tr("Card Status: %1 Serial: %2 RQ1: %3 RQ2: %4")
        .arg(HexValue(card.status, 2), HexValue(card.serial, 8), HexValue(card.rq1, 2),
             HexValue(card.rq2, 2));
}

// While the reader waits for a card the operator can give up, with the dialog's button or Esc.
// The dialog is modal, so the rest of the program takes no input meanwhile.
class SwipeWait {
public:
    SwipeWait(QWidget* window, int seconds)
        : dialog_(TMainF::tr("Swipe the card through the reader..."), TMainF::tr("Cancel"), 0, seconds,
                  window) {
        dialog_.setObjectName(QStringLiteral("SwipeWait"));
        dialog_.setWindowTitle(TMainF::tr("Magnetic Card"));
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setMinimumDuration(0);
        dialog_.setValue(0);
        dialog_.show();
        elapsed_.start();
    }

    // Lets the dialog take the operator's input; asked by the read between its polls.
    bool Cancelled() {
        QCoreApplication::processEvents();
        dialog_.setValue(std::min(dialog_.maximum(), static_cast<int>(elapsed_.elapsed() / 1000)));
        return dialog_.wasCanceled();
    }
    bool WasCancelled() const { return dialog_.wasCanceled(); }

private:
    QProgressDialog dialog_;
    QElapsedTimer elapsed_;
};

} // namespace

void TMainF::ConnectDeviceTestHandlers() {
    OnUserAction(m_ui->Scan, &QAbstractButton::clicked, &TMainF::ScanClick);
    OnUserAction(m_ui->Print, &QAbstractButton::clicked, &TMainF::PrintClick);
    OnUserAction(m_ui->ScanBarcode, &QAbstractButton::clicked, &TMainF::ScanBarcodeClick);
    OnUserAction(m_ui->PrintBarcode, &QAbstractButton::clicked, &TMainF::PrintBarcodeClick);
    OnUserAction(m_ui->PrintBarType, &QComboBox::activated, &TMainF::PrintBarTypeChange);
    OnUserAction(m_ui->SCReset, &QAbstractButton::clicked, &TMainF::SCResetClick);
    OnUserAction(m_ui->SCPrint, &QAbstractButton::clicked, &TMainF::SCPrintClick);
    OnUserAction(m_ui->MFRead, &QAbstractButton::clicked, &TMainF::MFReadClick);
    OnUserAction(m_ui->MFPrint, &QAbstractButton::clicked, &TMainF::MFPrintClick);
    OnUserAction(m_ui->URGetInfo, &QAbstractButton::clicked, &TMainF::URGetInfoClick);
    OnUserAction(m_ui->URLed, &QAbstractButton::clicked, &TMainF::URLedClick);
}

// --- Magnetic Card ---------------------------------------------------------------------------

void TMainF::ScanClick() {
    WithPrinter([this](TDPrinter& printer) {
        for (QLineEdit* track : {m_ui->Track1, m_ui->Track2, m_ui->Track3})
            track->clear();
        m_ui->Scan->setEnabled(false);
        // The emptied tracks and the disabled button are drawn before the wait begins.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ReadMagneticCard(printer);
        m_ui->Scan->setEnabled(true);
        return Completion::Quiet;
    });
}

void TMainF::ReadMagneticCard(TDPrinter& printer) {
    std::array<TDPrinter::TrackBuffer, 3> tracks{};
    SwipeWait wait(this, SwipeTimeoutSeconds);
    const bool read = printer.MagCardRead(&tracks[0], &tracks[1], &tracks[2], SwipeTimeoutSeconds,
                                          [&wait] { return wait.Cancelled(); });
    if (read) {
        m_ui->Track1->setText(Wide(tracks[0].data()));
        m_ui->Track2->setText(Wide(tracks[1].data()));
        m_ui->Track3->setText(Wide(tracks[2].data()));
        ShowStatus(tr("Card successfully read!"), StatusSuccess);
    } else if (wait.WasCancelled()) {
        ShowStatus(tr("Card reading cancelled"), StatusWarning);
    } else {
        ShowStatus(tr("Card reading failed!"), StatusError);
    }
}

void TMainF::PrintClick() {
    WithPrinter([this](TDPrinter& printer) {
        printer.PrintTaggedText("[+B][=C][+DW]CARD DATA\r\n");
        printer.PrintTaggedText("\r\n[+B]Track1: ");
        printer.PrintTaggedText(Narrow(m_ui->Track1->text()));
        printer.PrintTaggedText("\r\n[+B]Track2: ");
        printer.PrintTaggedText(Narrow(m_ui->Track2->text()));
        printer.PrintTaggedText("\r\n[+B]Track3: ");
        printer.PrintTaggedText(Narrow(m_ui->Track3->text()));
        printer.FeedAfterPrint();
        return Completion::Report;
    });
}

// --- Barcode ---------------------------------------------------------------------------------

void TMainF::ScanBarcodeClick() {
    WithPrinter([this](TDPrinter& printer) {
        for (QLineEdit* field : {m_ui->ScanBarType, m_ui->ScanBarData, m_ui->PrintBarData})
            field->clear();
        std::uint16_t type = 0;
        std::string scanned;
        switch (printer.BarcodeRead(type, scanned)) {
        case TDPrinter::BarcodeDone:
            ShowScannedBarcode(static_cast<std::uint8_t>(type & 0xFF), Wide(scanned));
            break;
        case TDPrinter::BarcodeNone:
            ShowStatus(tr("No barcode to read!"), StatusWarning);
            break;
        case TDPrinter::BarcodeNoAnswer:
            ShowStatus(tr("Barcode reader failure"), StatusError);
            break;
        default:
            break;
        }
        return Completion::Quiet;
    });
}

void TMainF::ShowScannedBarcode(std::uint8_t code, const QString& scanned) {
    m_ui->ScanBarType->setText(Wide(TDPrinter::BarcodeTypeName(code)));
    m_ui->ScanBarData->setText(scanned);
    ShowStatus(tr("Barcode successfully read!"), StatusSuccess);
    m_ui->PrintBarData->setText(scanned);
    // A scan picks the type to print it as; the size list must then fit that type, or a PDF-417
    // would be printed with no size chosen. The same type again keeps the operator's size.
    const int printType = PrintTypeOfScan(code);
    if (printType >= 0 && printType != m_ui->PrintBarType->currentIndex()) {
        m_ui->PrintBarType->setCurrentIndex(printType);
        ApplyBarcodeSizeList();
    }
}

void TMainF::PrintBarTypeChange() {
    ApplyBarcodeSizeList();
}

void TMainF::ApplyBarcodeSizeList() {
    const int printType = m_ui->PrintBarType->currentIndex();
    const bool twoDimensional = printType == Pdf417Index || printType == QrCodeIndex;
    m_ui->PrintBarSize->setVisible(twoDimensional);
    m_ui->PrintBarSizeLabel->setVisible(twoDimensional);
    if (!twoDimensional)
        return;
    m_ui->PrintBarSize->clear();
    m_ui->PrintBarSize->addItems(printType == Pdf417Index ? Pdf417SizeNames() : QrSizeNames());
    m_ui->PrintBarSize->setCurrentIndex(0);
}

void TMainF::PrintBarcodeClick() {
    const int printType = m_ui->PrintBarType->currentIndex();
    const QByteArray barcode = m_ui->PrintBarData->text().toLatin1();
    const std::size_t limit = BarcodeDataLimit(printType, barcode);
    if (static_cast<std::size_t>(barcode.size()) > limit) {
        ShowStatus(tr("Barcode too long: %1 takes at most %2 characters")
                       .arg(m_ui->PrintBarType->currentText())
                       .arg(limit),
                   StatusError);
        return;
    }
    const auto size = static_cast<std::uint8_t>(std::max(0, m_ui->PrintBarSize->currentIndex()));
    WithPrinter([&](TDPrinter& printer) {
        const std::string_view bytes(barcode.constData(), static_cast<std::size_t>(barcode.size()));
        if (printType == Pdf417Index) {
            printer.BarcodePrintPdf417(size, bytes);
        } else if (printType == QrCodeIndex) {
            printer.BarcodePrintQr(size, bytes);
        } else {
            printer.BarcodeSetHriPosition(PageBarcodeHriPosition);
            printer.BarcodeSetWidth(PageBarcodeModuleWidth);
            printer.BarcodeSetHeight(PageBarcodeHeight);
            printer.BarcodePrint(static_cast<std::uint8_t>(printType), bytes);
        }
        printer.FeedAfterPrint();
        return Completion::Report;
    });
}

// --- SmartCard -------------------------------------------------------------------------------

void TMainF::SCResetClick() {
    m_ui->Reset->clear();
    WithPrinter([this](TDPrinter& printer) {
        if (!printer.SmartCardOpen()) {
            ShowMessage(this, tr("Init SmartCard Failed!"), MessageKind::Error);
            return Completion::Report;
        }
        printer.SmartCardSelectSlot(static_cast<std::uint8_t>(m_ui->SCSlot->currentIndex()));
        TDPrinter::AtrBuffer atr{};
        std::size_t atrLength = 0;
        std::uint8_t protocol = 0;
        if (printer.SmartCardReset(&atr, &atrLength, &protocol))
            m_ui->Reset->setText(
                QStringLiteral("%1 %2").arg(protocol).arg(SpacedHex(std::span(atr.data(), atrLength))));
        else
            ShowMessage(this, tr("Reset Card Failed!"), MessageKind::Error);
        printer.SmartCardClose();
        return Completion::Report;
    });
}

void TMainF::SCPrintClick() {
    const QString reset = m_ui->Reset->text();
    if (reset.isEmpty())
        return;
    const std::string protocol = Narrow(reset.left(1));
    WithPrinter([&](TDPrinter& printer) {
        printer.PrintTaggedText("[+B][=C][+DW]SMARTCARD DATA\r\n");
        if (m_ui->SCSlot->currentIndex() == SamSlot)
            printer.PrintTaggedText("[+B][=C]SAM SLOT\r\n");
        printer.PrintTaggedText("\r\n[+B]Protocol: ", TDPrinter::TagNoFinalLineBreak);
        printer.PrintTaggedText(protocol);
        printer.PrintTaggedText("\r\n[+B]ATR: [-B]" + Narrow(reset.mid(2)), TDPrinter::TagNoFinalLineBreak);
        printer.FeedAfterPrint();
        return Completion::Report;
    });
}

// --- Mifare ----------------------------------------------------------------------------------

void TMainF::MFReadClick() {
    m_ui->MFInfo->clear();
    WithPrinter([this](TDPrinter& printer) {
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        const bool opened = printer.UrOpenInfo(info.data(), info.size());
        MifareCard card;
        const QString failure = ReadMifareCard(printer, card);
        // The reader's channel is left as the other reader tests leave it.
        if (opened)
            printer.UrClose();
        if (!failure.isEmpty()) {
            ShowStatus(failure, StatusWarning);
            return Completion::Quiet;
        }
        m_ui->MFInfo->setText(MifareText(card));
        return Completion::Report;
    });
}

void TMainF::MFPrintClick() {
    WithPrinter([this](TDPrinter& printer) {
        printer.PrintTaggedText("[+B][=C][+DW]MIFARE CARD DATA\r\n\r\n");
        printer.PrintTaggedText(Narrow(m_ui->MFInfo->text()));
        printer.FeedAfterPrint();
        return Completion::Report;
    });
}

// --- Universal reader (Misc page) ------------------------------------------------------------

void TMainF::URGetInfoClick() {
    m_ui->URInfo->clear();
    WithPrinter([this](TDPrinter& printer) {
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        if (printer.UrOpenInfo(info.data(), info.size())) {
            QString text = Wide(info.data());
            text.chop(2); // its line end
            m_ui->URInfo->setText(text);
            printer.UrClose();
        }
        return Completion::Report;
    });
}

void TMainF::URLedClick() {
    WithPrinter([](TDPrinter& printer) {
        std::array<char, TDPrinter::UrInfoTextSize> info{};
        if (printer.UrOpenInfo(info.data(), info.size())) {
            printer.UrLed(LedFirst);
            SleepMs(LedStepMs);
            printer.UrLed(LedSecond);
            SleepMs(LedStepMs);
            printer.UrLed(LedOff);
            printer.UrClose();
        }
        return Completion::Report;
    });
}

} // namespace quillset
