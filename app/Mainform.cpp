#include "app/Mainform.h"

#include "app/Application.h"
#include "app/Controls.h"
#include "app/FeatureHelp.h"
#include "app/InputBlocker.h"
#include "app/MessageBox.h"
#include "app/OperationProgress.h"
#include "app/Placement.h"
#include "app/PortList.h"
#include "app/PrinterNeeds.h"
#include "app/TrafficWindow.h"
#include "app/pages/DeviceTestPages.h"
#include "app/pages/GeneralPage.h"
#include "app/pages/LogoFunctions.h"
#include "app/pages/MiscPage.h"
#include "app/pages/ModemPage.h"
#include "app/pages/SetupPages.h"
#include "driver/InformationTables.h"
#include "driver/Models.h"
#include "driver/PrinterText.h"
#include "link/StopSignals.h"
#include "preferences/PreferenceValues.h"
#include "ui_Mainform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <utility>

namespace quillset {

namespace {

constexpr QSize ClientSize{613, 532};
constexpr int StatusTextInset = 3;
constexpr int LongestPortName = 12;

// Colours of the status line by StatusKind.
constexpr std::array<QRgb, 4> StatusColours{qRgb(0, 128, 0), qRgb(255, 255, 0), qRgb(0, 0, 128),
                                            qRgb(255, 0, 0)};

// While the printer works the window keeps painting and the clock keeps running. The operator's
// input is taken as it comes and dropped by the input blocker: held back, it would run once the
// operation is over, a second write of the settings for a double click.
constexpr QEventLoop::ProcessEventsFlags WaitEvents = QEventLoop::AllEvents;

void PaintWhileSleeping(std::uint32_t ms) {
    const Millis deadline = NowMs() + ms;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(WaitEvents);
    // The pause is a promise to the printer: it must never come out shorter.
    if (const Millis left = MsLeft(deadline))
        PlainSleepMs(static_cast<std::uint32_t>(left));
}

// Qt's file dialog writes its history and folders to the user's QtProject settings when it is
// destroyed. Destroyed while the user's settings are pointed at a scratch folder, it writes there,
// and the folder goes with what it wrote.
void DestroyOutsideUserSettings(QObject* object) {
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        delete object;
        return;
    }
    const QString userFolder =
        QFileInfo(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName()).absolutePath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    delete object;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder);
}

} // namespace

TMainF::BusyScope::BusyScope(TMainF& window) : window_(window) {
    if (window_.busyDepth_++ == 0)
        window_.inputBlocker_->Start();
}

TMainF::BusyScope::~BusyScope() {
    if (--window_.busyDepth_ > 0)
        return;
    window_.inputBlocker_->Stop();
    if (std::exchange(window_.closeRequested_, false))
        QMetaObject::invokeMethod(&window_, &QWidget::close, Qt::QueuedConnection);
}

TMainF::TMainF(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TMainF>()) {
    m_ui->setupUi(this);
    inputBlocker_ = new TInputBlocker(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientSize);
    SetUpControls();
    SetUpPageKeys();
    SetUpStatusLine();
    SetUpTrafficKey();
    CreatePages();
    InstallWaitHooks();
    WatchStopSignals();
    FormCreate(options);
}

TMainF::~TMainF() {
    // A simulated session leaves the operator's files as they were, the file dialogs' among them.
    if (keepPreferences_)
        for (QFileDialog* dialog : findChildren<QFileDialog*>(Qt::FindDirectChildrenOnly))
            DestroyOutsideUserSettings(dialog);
    // The view goes with the window's children, after the printer: it must hear nothing more.
    if (traffic_)
        disconnect(traffic_, nullptr, this, nullptr);
    printer_.SetTrafficSink(nullptr);
    modem::SetModemTrafficSink(nullptr);
    SetSleepHook(std::move(previousSleepHook_));
    SetIdleHook(std::move(previousIdleHook_));
}

void TMainF::SetUpControls() {
    // Every check list of the window draws its items alike.
    for (QListWidget* list : {m_ui->Support, m_ui->RT37Setup, m_ui->KVD730Setup})
        list->setItemDelegate(new TCheckListDelegate(list));
    // Tab leaves a text as it leaves every other control; no text here wants a tab character.
    for (QPlainTextEdit* text : {m_ui->Memo, m_ui->GPRSSend, m_ui->GPRSRcv})
        text->setTabChangesFocus(true);
    m_ui->Com->setToolTip(PortListHint());
    // Room for the longer names, "rfcomm10" and "ttyUSB10", whatever the list holds at start (a
    // length counts narrow letters).
    m_ui->Com->setMinimumContentsLength(LongestPortName);
    m_ui->Com->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setWindowIcon(ProgramIcon());
}

// Ctrl+Tab and Ctrl+PgDn turn to the next page shown, Ctrl+Shift+Tab and Ctrl+PgUp to the one
// before, from whichever control has the focus: a list or a field would otherwise take the keys
// for its own search or text.
void TMainF::SetUpPageKeys() {
    const std::array<std::pair<QKeySequence, int>, 5> keys{{
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    }};
    for (const auto& [sequence, step] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { TurnPage(step); });
    }
    // Each caption's letter, chosen where the pages' own controls leave one: a control's letter
    // on the page in front wins over a caption's.
    const std::array<std::pair<QWidget*, int>, 9> mnemonics{{
        {m_ui->TabInfo, 2},        // Ge&neral
        {m_ui->TabSetupKVD730, 1}, // S&etup
        {m_ui->TabSetupRT37, 1},   // S&etup
        {m_ui->TabMSR, 0},         // &Magnetic Card
        {m_ui->TabBarcode, 1},     // B&arcode
        {m_ui->TabSmartCard, 4},   // Smar&tCard
        {m_ui->TabMifare, 1},      // M&ifare
        {m_ui->TabModem, 2},       // Mo&dem
        {m_ui->TabMisc, 3},        // Mis&c
    }};
    for (const auto& [page, position] : mnemonics)
        m_ui->Tab->SetMnemonic(page, position);
}

void TMainF::TurnPage(int step) {
    QTabWidget& tabs = *m_ui->Tab;
    const int count = tabs.count();
    for (int index = tabs.currentIndex(), tried = 0; tried < count; ++tried) {
        index = (index + step + count) % count;
        if (tabs.isTabVisible(index) && tabs.isTabEnabled(index)) {
            tabs.setCurrentIndex(index);
            return;
        }
    }
}

// The whole width of the window, so that a message is cut only where the window ends, with an
// ellipsis and its whole text in the tip.
void TMainF::SetUpStatusLine() {
    statusPanel_ = new TStatusLabel(m_ui->Status);
    statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statusPanel_->setContentsMargins(StatusTextInset, StatusTextInset, StatusTextInset, 0);
    QFont bold = statusPanel_->font();
    bold.setBold(true);
    statusPanel_->setFont(bold);
    m_ui->Status->setSizeGripEnabled(false);
    m_ui->Status->addWidget(statusPanel_, 1);
    m_ui->Status->setAutoFillBackground(true);
    // Before the first operation the line says where to begin, in the window's own colours.
    ShowStatus(tr("Choose the printer, its port and speed, then Get Information."), StatusKind::None);
}

void TMainF::SetUpTrafficKey() {
    auto* showTraffic = new QShortcut(QKeySequence(Qt::Key_F12), this);
    showTraffic->setObjectName(QStringLiteral("TrafficShortcut"));
    OnUserAction(showTraffic, &QShortcut::activated, this, &TMainF::ShowTrafficClick);
}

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

// The pages' own parts (the modem settings, the logo's print modes and picture) join the window's
// focus chain in this order.
void TMainF::CreatePages() {
    const auto* general = new TGeneralPage(*this, *m_ui, printer_);
    new TDeviceTestPages(*this, *m_ui, printer_);
    misc_ = new TMiscPage(*this, *m_ui, printer_);
    modem_ = new TModemPage(*this, *m_ui, printer_);
    setup_ = new TSetupPages(*this, *m_ui, printer_, general->LastSerial());
    logo_ = new TLogoFunctions(*this, *m_ui, printer_);
}

void TMainF::InstallWaitHooks() {
    previousIdleHook_ = SetIdleHook([] { QCoreApplication::processEvents(WaitEvents); });
    previousSleepHook_ = SetSleepHook(PaintWhileSleeping);
}

void TMainF::RunHandler(const std::function<void()>& handler, const QWidget* control) {
    if (polling_) {
        afterPoll_.push_back([this, handler, control] { RunHandler(handler, control); });
        return;
    }
    if (Busy())
        return;
    const BusyScope busy(*this);
    actingControl_ = control;
    handler();
    actingControl_ = nullptr;
}

void TMainF::RunPoll(const std::function<void()>& read) {
    if (Busy() || polling_)
        return;
    polling_ = true;
    read();
    polling_ = false;
    for (std::vector<std::function<void()>> waiting = std::exchange(afterPoll_, {});
         const std::function<void()>& action : waiting)
        action();
}

void TMainF::FormCreate(const TStartOptions& options) {
    HideDeviceTabs();
    misc_->RefreshPrintersClick();
    hint_ = std::make_unique<TMyHint>(this);
    const std::unique_ptr<QSettings> preferences = OpenPreferences();
    m_ui->KVD730Pair->setText(DefaultPairingKey(preferences.get()));
    for (int row = 0; row < m_ui->Support->count(); ++row)
        SetItemEnabled(*m_ui->Support, row, false);
    FillPortList(options);
    LoadPreferences(preferences.get());
    SelectDemoPrinter(options);
    m_ui->Tab->setCurrentWidget(m_ui->TabInfo);
    // Where every use begins.
    m_ui->Printer->setFocus();
}

void TMainF::HideDeviceTabs() {
    for (QWidget* page : {m_ui->TabSetupRT37, m_ui->TabSetupKVD730, m_ui->TabMSR, m_ui->TabBarcode,
                          m_ui->TabSmartCard, m_ui->TabMifare, m_ui->TabModem, m_ui->TabMisc})
        SetTabShown(page, false);
}

// A hidden page is disabled as well: Ctrl+Tab and the mnemonics of its tab and its controls would
// reach it otherwise, with the values of another printer on it.
void TMainF::SetTabShown(QWidget* page, bool shown) {
    const int index = m_ui->Tab->indexOf(page);
    m_ui->Tab->setTabVisible(index, shown);
    m_ui->Tab->setTabEnabled(index, shown);
}

void TMainF::FillPortList(const TStartOptions& options) {
    portList_ = new TPortList(m_ui->Com, options.demoPort);
    m_ui->Com->setCurrentIndex(-1);
    portList_->Refresh();
    FollowPortChoice();
}

// Get Information and Detect need a port: without one chosen they are not offered. The other
// buttons keep their place in the form and say "No serial port is selected." when pressed.
void TMainF::FollowPortChoice() {
    const auto follow = [this] {
        const bool chosen = m_ui->Com->currentIndex() >= 0;
        m_ui->GetSettings->setEnabled(chosen);
        m_ui->Detect->setEnabled(chosen);
    };
    connect(m_ui->Com, &QComboBox::currentIndexChanged, this, follow);
    follow();
}

void TMainF::SelectDemoPrinter(const TStartOptions& options) {
    if (options.demoPort.isEmpty())
        return;
    keepPreferences_ = true;
    m_ui->Com->setCurrentIndex(0);
    SelectItem(*m_ui->Printer, options.demoFamily);
}

void TMainF::closeEvent(QCloseEvent* event) {
    if (polling_) {
        event->ignore();
        afterPoll_.push_back([this] { close(); });
        return;
    }
    if (Busy()) {
        closeRequested_ = true;
        event->ignore();
        ShowStatus(tr("Closing when the printer has finished..."), StatusKind::Working);
        return;
    }
    FormClose();
    event->accept();
}

void TMainF::FormClose() {
    hint_.reset();
    modem_->EndModemSession();
    if (!keepPreferences_)
        SavePreferences();
}

bool TMainF::ConnectPrinter() {
    const int family = m_ui->Printer->currentIndex();
    const int speedIndex = m_ui->Speed->currentIndex();
    const QString port = SelectedPort();
    const auto familyByte = static_cast<std::uint8_t>(family);
    printer_.SetPrinterFamily(familyByte);
    const bool known =
        family >= 0 && speedIndex >= 0 && static_cast<std::size_t>(speedIndex) < SerialSpeeds.size();
    if (known && printer_.Connect(familyByte, port.toStdString(),
                                  SerialSpeeds[static_cast<std::size_t>(speedIndex)])) {
        ShowStatus(tr("Printer connected, working..."), StatusKind::Working);
        return true;
    }
    ShowConnectionFailure();
    return false;
}

QString TMainF::SelectedPort() const {
    return m_ui->Com->currentIndex() >= 0 ? m_ui->Com->currentText() : QString();
}

// The reason goes on the status line itself, and in full into its tip, for whoever has to put
// the port or the cable right.
void TMainF::ShowConnectionFailure() {
    const QString reason = ConnectFailureReason(SelectedPort());
    ShowStatus(tr("Printer connection failed!") + QLatin1Char(' ') + reason, StatusKind::Error);
    statusPanel_->setToolTip(reason);
}

void TMainF::ShowRefusal(const QString& message) {
    ShowStatus(message, StatusKind::Error);
    statusPanel_->setToolTip(message);
}

void TMainF::AddToStatus(const QString& more) {
    const QString text = statusPanel_->text() + QStringLiteral(": ") + more;
    statusPanel_->setText(text);
    statusPanel_->setToolTip(text.mid(tr("Status: ").size()));
    m_ui->Status->repaint();
}

QString TMainF::StatusTip() const {
    return statusPanel_->toolTip();
}

void TMainF::SetStatusTip(const QString& tip) {
    statusPanel_->setToolTip(tip);
}

QString TMainF::ConnectFailureReason(const QString& port) const {
    if (port.isEmpty())
        return tr("No serial port is selected.");
    return QString::fromStdString(quillset::ConnectFailureReason(printer_, port.toStdString()));
}

bool TMainF::DisconnectPrinter(bool report) {
    printer_.Disconnect();
    if (report)
        ShowStatus(tr("Operation complete!"), StatusKind::Success);
    return true;
}

bool TMainF::WithPrinter(const QString& operation, const PrinterCommands& commands, StatusKind failureKind) {
    const BusyScope busy(*this);
    if (!ConnectPrinter())
        return false;
    if (const std::optional<QString> refusal = RefusalOfConnectedPrinter()) {
        DisconnectPrinter(false);
        ShowRefusal(*refusal);
        return false;
    }
    Outcome outcome(printer_, operation.toStdString());
    outcome.Succeed(tr("Operation complete!").toStdString());
    TOperationProgress progress(this, operation);
    outcome.SetWatch(progress.Watch());
    printer_.SetCancelCheck([&progress] { return progress.Cancelled(); });
    printer_.SetStopCheck([&progress] { return progress.StopNow(); });
    progress_ = &progress;
    commands(printer_, outcome);
    DisconnectPrinter(false);
    progress_ = nullptr;
    printer_.SetStopCheck({});
    printer_.SetCancelCheck({});
    ShowOutcome(outcome, failureKind);
    // A session that ends the window reads how its last operation ended.
    if (stopSignalsTaken_ > 0)
        std::fprintf(stderr, "quillset: %s: %s\n", operation.toLocal8Bit().constData(),
                     outcome.Message().c_str());
    return true;
}

void TMainF::WatchStopSignals() {
    if (StopSignalNotices() < 0)
        return;
    auto* notices = new QSocketNotifier(StopSignalNotices(), QSocketNotifier::Read, this);
    connect(notices, &QSocketNotifier::activated, this, &TMainF::StopSignalsCame);
}

void TMainF::StopSignalsCame() {
    TakeStopSignalNotices();
    for (const int count = StopSignalCount(); stopSignalsTaken_ < count;) {
        if (++stopSignalsTaken_ == 1)
            close();
        else if (progress_)
            progress_->Cancel();
    }
}

// A printer of another family is driven with the wrong link, settings and tables: nothing is
// sent to it. Nor to a printer that is not what the page of the control used is for.
std::optional<QString> TMainF::RefusalOfConnectedPrinter() const {
    if (const PrinterModel* model = printer_.OtherFamilyModel())
        return QString::fromStdString(WrongFamilyText(*model, printer_.PrinterFamily()));
    return UnmetNeed(actingControl_, printer_);
}

void TMainF::ShowOutcome(const Outcome& outcome, StatusKind failureKind) {
    // The driver words outcomes in English; a translation of the window would translate them here.
    const std::string text = outcome.Message();
    const QString message = QCoreApplication::translate("quillset::TMainF", text.c_str());
    switch (outcome.Result()) {
    case Verdict::Complete:
        ShowStatus(message, StatusKind::Success);
        break;
    case Verdict::NothingThere:
        ShowStatus(message, StatusKind::Warning);
        break;
    case Verdict::Failed:
        // Stopped by the operator: a warning, not the printer's failure.
        ShowStatus(message, outcome.Cancelled() ? StatusKind::Warning : failureKind);
        // The whole text, for a status line too narrow for it.
        statusPanel_->setToolTip(
            outcome.LineLost()
                ? tr("%1: %2").arg(SelectedPort(), QString::fromStdString(PortErrorText(PortError::Gone)))
                : message);
        break;
    }
}

void TMainF::ShowStatus(const QString& message, StatusKind kind) {
    if (const int index = static_cast<int>(kind);
        index >= 0 && index < static_cast<int>(StatusColours.size())) {
        const QColor background(StatusColours[static_cast<std::size_t>(index)]);
        QPalette palette = m_ui->Status->palette();
        palette.setColor(QPalette::Window, background);
        m_ui->Status->setPalette(palette);
        QPalette text = statusPanel_->palette();
        text.setColor(QPalette::WindowText, ReadableOn(background));
        statusPanel_->setPalette(text);
    }
    statusPanel_->setText(tr("Status: ") + message);
    statusPanel_->setToolTip(QString());
    // The operation that follows may hold the window for a while; the news must be on screen first.
    m_ui->Status->repaint();
}

} // namespace quillset
