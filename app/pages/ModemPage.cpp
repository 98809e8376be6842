// "Connect" opens a TCP socket to the test server, whose replies the receive timer shows line by
// line; "FTP" fetches one file from the same server. The modem port is held exclusively, so it
// stays open only while the page is connected.
#include "app/pages/ModemPage.h"

#include "app/InputBlocker.h"
#include "app/MessageBox.h"
#include "app/ModemPreferences.h"
#include "link/PortAccess.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"
#include "ui_Mainform.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace quillset {

namespace {

// The page's own rows end here; the settings go below them.
constexpr int SettingsRow = 3;
constexpr int PageColumns = 4;
constexpr int GprsTimerMs = 100;

// The text the modem sends or receives: one byte per character, up to the first NUL.
QString NarrowText(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(end - bytes.begin()));
}

std::vector<std::uint8_t> NarrowBytes(const QString& text) {
    const QByteArray narrow = text.toLatin1();
    return {narrow.begin(), narrow.end()};
}

QString FileText(const modem::FtpDownload& file) {
    QString text = NarrowText(file.bytes);
    if (file.cut)
        text += TMainF::tr("\n\n(Only the first %1 bytes of the file are shown.)").arg(file.bytes.size());
    return text;
}

} // namespace

TModemPage::TModemPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer) : TPage(window, form, printer) {
    gprsTimer_ = new QTimer(&window_);
    gprsTimer_->setObjectName(QStringLiteral("GPRSTimer"));
    gprsTimer_->setInterval(GprsTimerMs);
    modemPreferences_ = new TModemPreferences(m_ui->TabModem);
    m_ui->layout49->addWidget(modemPreferences_, SettingsRow, 0, 1, PageColumns);
    OnUserAction(m_ui->GPRSTest, &QAbstractButton::clicked, &TModemPage::GPRSTestClick);
    // Not through OnUserAction: during a test, when every other handler waits its turn, "Close"
    // stops the test instead.
    connect(m_ui->Button1, &QAbstractButton::clicked, this, &TModemPage::CloseOrStopModemClick);
    OnUserAction(m_ui->Button2, &QAbstractButton::clicked, &TModemPage::Button2Click);
    OnUserAction(m_ui->FTP, &QAbstractButton::clicked, &TModemPage::FTPClick);
    connect(gprsTimer_, &QTimer::timeout, this, &TModemPage::ModemReceiveTick);
    auto* showModem = new QShortcut(QKeySequence(tr("Ctrl+Shift+M")), &window_);
    showModem->setObjectName(QStringLiteral("ShowModemShortcut"));
    OnUserAction(showModem, &QShortcut::activated, &TModemPage::ShowModemPage);
}

void TModemPage::ShowModemPage() {
    window_.SetTabShown(m_ui->TabModem, true);
    m_ui->Tab->setCurrentWidget(m_ui->TabModem);
}

// While a test runs, the page's "Close" stays usable to stop it: a modem that answers some
// commands and not others would otherwise hold the operator for minutes of timeouts.
TModemPage::ModemTestScope::ModemTestScope(TModemPage& page)
    : page_(page), closeWasEnabled_(page.m_ui->Button1->isEnabled()) {
    modem::ClearModemStop();
    page_.modemTestRunning_ = true;
    page_.m_ui->Button1->setEnabled(true);
    page_.window_.InputBlocker().Allow(page_.m_ui->Button1);
}

TModemPage::ModemTestScope::~ModemTestScope() {
    page_.window_.InputBlocker().Allow(nullptr);
    page_.modemTestRunning_ = false;
    page_.m_ui->Button1->setEnabled(closeWasEnabled_ || modem::SocketOpen());
}

void TModemPage::CloseOrStopModemClick() {
    if (modemTestRunning_) {
        modem::AskModemToStop();
        ShowStatus(tr("Stopping the modem test..."), StatusKind::Working);
        return;
    }
    window_.RunHandler([this] { Button1Click(); });
}

// The receive timer's read is no operation: a Send or a Close clicked while it waits for the
// modem runs as soon as the read is over.
void TModemPage::ModemReceiveTick() {
    window_.RunPoll([this] { GPRSTimerTimer(); });
}

QString TModemPage::ModemServer() const {
    return QStringLiteral("%1:%2")
        .arg(QString::fromStdString(modemPreferences_->Server()))
        .arg(modemPreferences_->ServerPort());
}

void TModemPage::GPRSTestClick() {
    const ModemTestScope test(*this);
    if (!OpenModem(modem::ConnectPortNumber))
        return;
    gprsTimer_->stop();
    if (AttachModem() && modem::OpenTcp(modemPreferences_->Server(), modemPreferences_->ServerPort(),
                                        modem::TcpOpenTimeoutMs)) {
        gprsTimer_->start();
        ShowModemConnected(true);
        ShowStatus(tr("Modem: connected to %1").arg(ModemServer()), StatusKind::Success);
        return;
    }
    ShowModemFailure();
    modem::CloseTcp();
    modem::CloseBearer();
    modem::CloseModemPort();
}

void TModemPage::Button1Click() {
    EndModemConnection();
    ShowStatus(tr("Modem: the connection to %1 is closed").arg(ModemServer()), StatusKind::Success);
}

void TModemPage::EndModemConnection() {
    gprsTimer_->stop();
    if (modem::FtpOpen())
        modem::CloseFtp();
    if (modem::SocketOpen())
        modem::CloseTcp();
    modem::CloseBearer();
    modem::CloseModemPort();
    ShowModemConnected(false);
}

void TModemPage::Button2Click() {
    if (!modem::SocketOpen()) {
        ShowStatus(tr("Modem: nothing sent, the connection to %1 is closed").arg(ModemServer()),
                   StatusKind::Error);
        return;
    }
    const int sent = modem::SendTcp(NarrowBytes(m_ui->GPRSSend->toPlainText()));
    ShowStatus(tr("Modem: %1 bytes sent to %2").arg(sent).arg(ModemServer()), StatusKind::Success);
}

void TModemPage::GPRSTimerTimer() {
    std::array<std::uint8_t, modem::ReceiveTimerReadBytes> received{};
    const int count = modem::ReadTcp(received, modem::ReceiveTimerReadMs);
    if (count > 0) {
        m_ui->GPRSRcv->appendPlainText(
            NarrowText(std::span(received).first(static_cast<std::size_t>(count))));
    } else if (count == modem::ModemError::NotOpen) {
        EndModemConnection();
        ShowStatus(tr("Modem: the server closed the connection to %1").arg(ModemServer()),
                   StatusKind::Warning);
    }
}

void TModemPage::FTPClick() {
    const ModemTestScope test(*this);
    if (!OpenModem(modem::FtpPortNumber))
        return;
    gprsTimer_->stop();
    if (AttachModem() && modem::OpenFtp(modemPreferences_->Server(), modemPreferences_->ServerPort(),
                                        modem::FtpUserName, modemPreferences_->FtpPassword())) {
        if (const auto file = modem::FtpGetFile(modem::FtpFilePath, modem::FtpDownloadMs)) {
            ShowStatus(tr("Modem: %1 bytes of %2 downloaded from %3")
                           .arg(file->bytes.size())
                           .arg(QString::fromLatin1(modem::FtpFilePath.data(),
                                                    static_cast<qsizetype>(modem::FtpFilePath.size())),
                                ModemServer()),
                       StatusKind::Success);
            ShowMessage(&window_, FileText(*file));
        } else {
            ShowModemFailure();
        }
        modem::CloseFtp();
    } else {
        ShowModemFailure();
    }
    modem::CloseBearer();
    modem::CloseModemPort();
}

bool TModemPage::OpenModem(int portNumber) {
    const std::string device = modemPreferences_->Device(portNumber);
    if (modem::OpenModemPort(portNumber, modem::ModemSpeed, device))
        return true;
    const PortError error = modem::ModemPortError();
    const std::string reason =
        error == PortError::PermissionDenied ? PermissionDeniedText(device) : PortErrorText(error);
    ShowStatus(tr("Cannot open %1: %2").arg(QString::fromStdString(device), QString::fromStdString(reason)),
               StatusKind::Error);
    return false;
}

// The modem ready, registered and its GPRS bearer up, as both tests need it.
bool TModemPage::AttachModem() {
    modemInitResult_ = modem::InitModem();
    return modemInitResult_ == modem::SimState::Ready &&
           modem::RegisterNetwork(modem::RegistrationTimeoutMs) &&
           modem::OpenBearer(modemPreferences_->AccessPointName(), modemPreferences_->UserName(),
                             modemPreferences_->Password());
}

// The status line tells why a test stopped; the page itself stays as it was.
void TModemPage::ShowModemFailure() {
    if (modemInitResult_ == modem::SimState::WantsPin)
        ShowStatus(tr("Modem: the SIM card asks for its PIN."), StatusKind::Error);
    else if (modemInitResult_ == modem::SimState::WantsPuk)
        ShowStatus(tr("Modem: the SIM card asks for its PUK."), StatusKind::Error);
    else
        ShowStatus(
            tr("Modem: %1").arg(QString::fromStdString(modem::ModemFailureText(ModemServer().toStdString()))),
            StatusKind::Error);
}

// While connected, "FTP" would take the modem port away from the open socket.
void TModemPage::ShowModemConnected(bool connected) {
    m_ui->GPRSTest->setEnabled(!connected);
    m_ui->FTP->setEnabled(!connected);
    m_ui->Button1->setEnabled(connected);
    m_ui->Button2->setEnabled(connected);
}

void TModemPage::LoadPreferences(const QSettings& store) {
    modemPreferences_->Load(store);
}

void TModemPage::SavePreferences(QSettings& store) const {
    modemPreferences_->Save(store);
}

void TModemPage::EndModemSession() {
    const TMainF::BusyScope busy(window_);
    if (modem::ModemPortOpen())
        EndModemConnection();
    modem::CloseModemPort();
}

} // namespace quillset
