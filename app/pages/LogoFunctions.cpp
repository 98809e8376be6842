#include "app/pages/LogoFunctions.h"

#include "app/Placement.h"
#include "driver/LogoBitmap.h"
#include "driver/LogoPaperTables.h"
#include "ui_Mainform.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

namespace quillset {

namespace {

static_assert(LogoImageMaxBytes == LogoBitmapMax);
static_assert(LogoBlankRows == RasterBandRows);

// The printed logo comes out with paper to tear it off by.
constexpr int FeedLinesAfterLogo = 3;
// Room for the picture on the page; a larger logo is shown scaled down, its tip gives its size.
constexpr QSize LogoPictureBox{560, 64};

const QString LogoFilter = QStringLiteral(
    "Supported Images (*.bmp *.gif *.ico *.tga *.pcx *.jpg *.tif *.png *.wmf *.emf *.wbmp *.j2k "
    "*.jp2 *.jbg *.jpc *.pgx *.pnm *.ras)");

// A band goes out only behind the ones the printer took: alone its rows would print as text.
void PrintRasterBands(TDPrinter& printer, Outcome& outcome, const ConvertedLogo& logo) {
    const auto bytesPerRow = static_cast<std::uint8_t>(logo.bytesPerRow);
    if (!outcome.Command("the raster line spacing", [&] { return printer.Send(RasterLineSpacingCommand); }))
        return;
    const std::size_t bands = (logo.rows + RasterBandRows - 1) / RasterBandRows;
    outcome.Expect(bands + 1);
    for (std::size_t band = 0; band < bands; ++band) {
        const std::vector<std::uint8_t> rows = RasterBandData(logo.bits, logo.bytesPerRow, band);
        const bool sent = outcome.Command("a raster band", [&] {
            return printer.Send(RasterBandHeader(bytesPerRow)) &&
                   printer.Send(rows.data(), rows.size(), RasterBandTimeoutMs) && printer.Send(RasterBandEnd);
        });
        if (!sent)
            return;
    }
}

// What the printer holds after a store the operator stopped: the driver has given it blank bytes
// for the rest of the picture and, where the firmware can, erased it.
QString HeldAfterCancel(const TDPrinter& printer, bool begun, std::size_t sent, std::size_t total) {
    if (!begun)
        return TMainF::tr("the printer keeps the logo it had");
    const QString gone = TMainF::tr("%1 of %2 bytes of the picture had gone").arg(sent).arg(total);
    if (printer.FirmwareVersion() >= LogoEraseFirmware)
        return TMainF::tr("%1; the printer holds no logo now").arg(gone);
    return TMainF::tr("%1; the printer holds them as its logo now, the rest blank").arg(gone);
}

// Printed once after storing, so that the operator sees what the printer now holds. A store that
// was cancelled tells what the printer holds instead.
std::optional<QString> StoreAndPrintLogo(TDPrinter& printer, Outcome& outcome, const ConvertedLogo& logo) {
    outcome.Expect(2);
    const TDPrinter::TransferWatch watch = outcome.Transfer();
    bool begun = false;
    bool stopped = false;
    std::size_t sent = 0;
    const TDPrinter::TransferWatch counted{[&](std::size_t done, std::size_t total) {
                                               if (!stopped)
                                                   sent = done;
                                               if (watch.progress)
                                                   watch.progress(done, total);
                                           },
                                           [&] {
                                               stopped = stopped || (watch.cancelled && watch.cancelled());
                                               return stopped;
                                           },
                                           watch.finishing};
    if (outcome.Command("the logo", [&] {
            begun = true;
            return printer.StoreLogo(logo.bytesPerRow, logo.rows, logo.Bitmap(), counted);
        })) {
        outcome.Command("the logo print", [&] { return printer.PrintLogo(0); });
        return std::nullopt;
    }
    if (!outcome.Cancelled())
        return std::nullopt;
    return HeldAfterCancel(printer, begun, sent, logo.Bitmap().size());
}

} // namespace

TLogoFunctions::TLogoFunctions(TMainF& window, Ui::TMainF& form, TDPrinter& printer)
    : TPage(window, form, printer) {
    SetUpNonVisualParts();
    AddLogoControls();
    OnUserAction(m_ui->LogoBrowse, &QAbstractButton::clicked, &TLogoFunctions::LogoBrowseClick);
    OnUserAction(m_ui->LogoFile, &QLineEdit::editingFinished, &TLogoFunctions::LogoFileEdited);
    OnUserAction(m_ui->LogoPreview, &QAbstractButton::clicked, &TLogoFunctions::LogoPreviewClick);
    OnUserAction(m_ui->LogoLoad, &QAbstractButton::clicked, &TLogoFunctions::LogoLoadClick);
    OnUserAction(m_ui->LogoPrint, &QAbstractButton::clicked, &TLogoFunctions::LogoPrintClick);
    OnUserAction(m_ui->LogoErase, &QAbstractButton::clicked, &TLogoFunctions::LogoEraseClick);
    OnUserAction(m_ui->Normal203x203DPI1, &QAction::triggered, &TLogoFunctions::Normal203x203DPI1Click);
    OnUserAction(m_ui->DoubleWidth101x203DPI1, &QAction::triggered,
                 &TLogoFunctions::DoubleWidth101x203DPI1Click);
    OnUserAction(m_ui->DoubleHeight203x101DPI1, &QAction::triggered,
                 &TLogoFunctions::DoubleHeight203x101DPI1Click);
    OnUserAction(m_ui->Doubled101x101DPI1, &QAction::triggered, &TLogoFunctions::Doubled101x101DPI1Click);
}

// The print modes' menu (LogoMenu) and the image file dialog (OpenD) of the form.
void TLogoFunctions::SetUpNonVisualParts() {
    logoMenu_ = new QMenu(&window_);
    logoMenu_->setObjectName(QStringLiteral("LogoMenu"));
    logoMenu_->addActions({m_ui->Normal203x203DPI1, m_ui->DoubleWidth101x203DPI1,
                           m_ui->DoubleHeight203x101DPI1, m_ui->Doubled101x101DPI1});

    openDialog_ = new QFileDialog(&window_);
    openDialog_->setObjectName(QStringLiteral("OpenD"));
    openDialog_->setFileMode(QFileDialog::ExistingFile);
    openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    openDialog_->setDefaultSuffix(QStringLiteral("bmp"));
    openDialog_->setNameFilter(LogoFilter);
}

// The print modes open from a small button beside "Print Current Logo"; the picture of the
// chosen file goes below the buttons.
void TLogoFunctions::AddLogoControls() {
    auto* grid = qobject_cast<QGridLayout*>(m_ui->GLogo->layout());
    auto* modes = new QToolButton(m_ui->GLogo);
    modes->setObjectName(QStringLiteral("LogoModes"));
    modes->setArrowType(Qt::DownArrow);
    modes->setPopupMode(QToolButton::InstantPopup);
    modes->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    modes->setMenu(logoMenu_);
    modes->setToolTip(tr("Print the current logo in another mode"));
    modes->setAccessibleName(tr("Print modes"));
    modes->setFixedHeight(m_ui->LogoPrint->sizeHint().height());
    auto* printRow = new QHBoxLayout;
    printRow->setSpacing(0);
    grid->removeWidget(m_ui->LogoPrint);
    printRow->addWidget(m_ui->LogoPrint, 1);
    printRow->addWidget(modes);
    grid->addLayout(printRow, 1, 2);
    // Made after the form, it would otherwise be the last stop of the whole window.
    QWidget::setTabOrder(m_ui->LogoPrint, modes);

    logoPicture_ = new QLabel(m_ui->GLogo);
    logoPicture_->setObjectName(QStringLiteral("LogoPicture"));
    logoPicture_->setFixedHeight(LogoPictureBox.height());
    logoPicture_->setAlignment(Qt::AlignCenter);
    grid->addWidget(logoPicture_, 2, 0, 1, grid->columnCount());
}

void TLogoFunctions::LogoBrowseClick() {
    if (!RunFileDialog(*openDialog_))
        return;
    m_ui->LogoFile->setText(openDialog_->selectedFiles().constFirst());
    PreviewChosenLogo();
}

// A path typed in is shown as a chosen one is; leaving the field unchanged converts nothing.
void TLogoFunctions::LogoFileEdited() {
    if (!m_ui->LogoFile->isModified())
        return;
    m_ui->LogoFile->setModified(false);
    PreviewChosenLogo();
}

void TLogoFunctions::PreviewChosenLogo() {
    const LogoLimits limits = LogoLimitsFor(printer_.PrinterName());
    ShowLogoPicture(ConvertLogoFile(limits, limits.storeOrder));
}

// A picture on show was cut to the limits of the printer identified before; the one just
// identified may hold more or less. Drawn again without a word on the status line, which
// belongs to Get Information.
void TLogoFunctions::RedrawLogoPicture() {
    if (logoPicture_->pixmap().isNull())
        return;
    const LogoLimits limits = LogoLimitsFor(printer_.PrinterName());
    ShowLogoPicture(ConvertLogoFile(limits, limits.storeOrder, LogoOutcome::Unreported));
}

void TLogoFunctions::ShowLogoPicture(const std::optional<ConvertedLogo>& logo) {
    logoPicture_->clear();
    logoPicture_->setToolTip(QString());
    if (!logo)
        return;
    QPixmap picture = QPixmap::fromImage(LogoPicture(*logo));
    if (picture.width() > LogoPictureBox.width() || picture.height() > LogoPictureBox.height())
        picture = picture.scaled(LogoPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logoPicture_->setPixmap(picture);
    logoPicture_->setToolTip(tr("%1 x %2 dots").arg(logo->widthDots).arg(logo->rows));
}

std::optional<ConvertedLogo> TLogoFunctions::ConvertLogoFile(const LogoLimits& limits, LogoBitOrder order,
                                                             LogoOutcome outcome) {
    return ConvertLogoImage(m_ui->LogoFile->text(), limits.widthDots, limits.rows, order,
                            [this, outcome](LogoMessage message) {
                                if (outcome == LogoOutcome::Reported)
                                    ReportLogo(message);
                            });
}

void TLogoFunctions::ReportLogo(LogoMessage message) {
    ShowStatus(LogoMessageText(message),
               LogoMessageIsError(message) ? StatusKind::Error : StatusKind::Success);
}

// The conversion's message ("Image loaded", or why not) stays on the status line when the
// printer took everything.
void TLogoFunctions::LogoPreviewClick() {
    WithPrinter(tr("Preview Logo"), [this](TDPrinter& printer, Outcome& outcome) {
        const std::optional<ConvertedLogo> logo = ConvertForPrinter(printer, outcome, LogoBitOrder::LsbLeft);
        if (logo)
            PrintRasterBands(printer, outcome, *logo);
        ShowLogoPicture(logo);
    });
}

void TLogoFunctions::LogoLoadClick() {
    std::optional<QString> held;
    WithPrinter(tr("Load Logo"), [this, &held](TDPrinter& printer, Outcome& outcome) {
        const std::optional<ConvertedLogo> logo =
            ConvertForPrinter(printer, outcome, LogoLimitsFor(printer.PrinterName()).storeOrder);
        if (logo)
            held = StoreAndPrintLogo(printer, outcome, *logo);
        ShowLogoPicture(logo);
    });
    if (held)
        AddToStatus(*held);
}

std::optional<ConvertedLogo> TLogoFunctions::ConvertForPrinter(const TDPrinter& printer, Outcome& outcome,
                                                               LogoBitOrder order) {
    std::optional<LogoMessage> said;
    const LogoLimits limits = LogoLimitsFor(printer.PrinterName());
    std::optional<ConvertedLogo> logo =
        ConvertLogoImage(m_ui->LogoFile->text(), limits.widthDots, limits.rows, order,
                         [&said](LogoMessage message) { said = message; });
    const std::string text = LogoMessageText(said.value_or(LogoMessage::LoadFailed)).toStdString();
    if (logo)
        outcome.Succeed(text);
    else
        outcome.Fail(text);
    return logo;
}

void TLogoFunctions::PrintStoredLogo(std::uint8_t mode) {
    WithPrinter(tr("Print Current Logo"), [mode](TDPrinter& printer, Outcome& outcome) {
        if (!outcome.Command("the logo print", [&] { return printer.PrintLogo(mode); }))
            return;
        for (int line = 0; line < FeedLinesAfterLogo; ++line)
            if (!outcome.Command("the line feed", [&] { return printer.FeedLine(); }))
                return;
    });
}

void TLogoFunctions::LogoPrintClick() {
    PrintStoredLogo(0);
}

void TLogoFunctions::Normal203x203DPI1Click() {
    PrintStoredLogo(0);
}

void TLogoFunctions::DoubleWidth101x203DPI1Click() {
    PrintStoredLogo(1);
}

void TLogoFunctions::DoubleHeight203x101DPI1Click() {
    PrintStoredLogo(2);
}

void TLogoFunctions::Doubled101x101DPI1Click() {
    PrintStoredLogo(3);
}

// Older firmware would leave the logo where it is; "Operation complete!" must not say otherwise.
void TLogoFunctions::LogoEraseClick() {
    WithPrinter(tr("Eerase Logo"), [](TDPrinter& printer, Outcome& outcome) {
        if (printer.FirmwareVersion() < LogoEraseFirmware) {
            outcome.Fail(tr("The printer's firmware %1 cannot erase the logo; %2 or later can.")
                             .arg(printer.FirmwareVersion())
                             .arg(LogoEraseFirmware)
                             .toStdString());
            return;
        }
        outcome.Command("the logo erase", [&] { return printer.LoadLogoFile(); });
    });
}

} // namespace quillset
