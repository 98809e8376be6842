// The Modem page: a GPRS test through the modem on its own serial port. "Connect" opens a TCP
// socket to the test server, whose replies the receive timer shows line by line; "FTP" fetches
// one file from the same server. The modem port is held exclusively, so it stays open only
// while the page is connected.
#include "app/InputBlocker.h"
#include "app/Mainform.h"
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

void TMainF::SetUpModemPage() {
    modemPreferences_ = new TModemPreferences(m_ui->TabModem);
    m_ui->layout49->addWidget(modemPreferences_, SettingsRow, 0, 1, PageColumns);
    OnUserAction(m_ui->GPRSTest, &QAbstractButton::clicked, &TMainF::GPRSTestClick);
    // Not through OnUserAction: during a test, when every other handler waits its turn, "Close"
    // stops the test instead.
    connect(m_ui->Button1, &QAbstractButton::clicked, this, &TMainF::CloseOrStopModemClick);
    OnUserAction(m_ui->Button2, &QAbstractButton::clicked, &TMainF::Button2Click);
    OnUserAction(m_ui->FTP, &QAbstractButton::clicked, &TMainF::FTPClick);
    connect(gprsTimer_, &QTimer::timeout, this, &TMainF::ModemReceiveTick);
    auto* showModem = new QShortcut(QKeySequence(tr("Ctrl+Shift+M")), this);
    showModem->setObjectName(QStringLiteral("ShowModemShortcut"));
    OnUserAction(showModem, &QShortcut::activated, &TMainF::ShowModemPage);
}

void TMainF::ShowModemPage() {
    SetTabShown(m_ui->TabModem, true);
    m_ui->Tab->setCurrentWidget(m_ui->TabModem);
}

// While a test runs, the page's "Close" stays usable to stop it: a modem that answers some
// commands and not others would otherwise hold the operator for minutes of timeouts.
TMainF::ModemTestScope::ModemTestScope(TMainF& window)
    : window_(window), closeWasEnabled_(window.m_ui->Button1->isEnabled()) {
    modem::ClearModemStop();
    window_.modemTestRunning_ = true;
    window_.m_ui->Button1->setEnabled(true);
    window_.inputBlocker_->Allow(window_.m_ui->Button1);
}

TMainF::ModemTestScope::~ModemTestScope() {
    window_.inputBlocker_->Allow(nullptr);
    window_.modemTestRunning_ = false;
    window_.m_ui->Button1->setEnabled(closeWasEnabled_ || modem::SocketOpen());
}

void TMainF::CloseOrStopModemClick() {
    if (modemTestRunning_) {
        modem::AskModemToStop();
        ShowStatus(tr("Stopping the modem test..."), StatusWorking);
        return;
    }
    RunHandler(&TMainF::Button1Click);
}

// The receive timer's read is no operation: it takes no input from the operator, so a Send or a
// Close clicked while it waits for the modem runs as soon as the read is over, never lost. It
// waits its turn behind an operation, whose exchange has the window.
void TMainF::ModemReceiveTick() {
    if (Busy() || modemPolling_)
        return;
    modemPolling_ = true;
    GPRSTimerTimer();
    modemPolling_ = false;
    for (std::vector<std::function<void()>> waiting = std::exchange(afterModemPoll_, {});
         const std::function<void()>& action : waiting)
        action();
}

QString TMainF::ModemServer() const {
    return QStringLiteral("%1:%2")
        .arg(QString::fromStdString(modemPreferences_->Server()))
        .arg(modemPreferences_->ServerPort());
}

void TMainF::GPRSTestClick() {
    const ModemTestScope test(*this);
    if (!OpenModem(modem::ConnectPortNumber))
        return;
    gprsTimer_->stop();
    if (AttachModem() && modem::OpenTcp(modemPreferences_->Server(), modemPreferences_->ServerPort(),
                                        modem::TcpOpenTimeoutMs)) {
        gprsTimer_->start();
        ShowModemConnected(true);
        ShowStatus(tr("Modem: connected to %1").arg(ModemServer()), StatusSuccess);
        return;
    }
    ShowModemFailure();
    modem::CloseTcp();
    modem::CloseBearer();
    modem::CloseModemPort();
}

void TMainF::Button1Click() {
    EndModemConnection();
    ShowStatus(tr("Modem: the connection to %1 is closed").arg(ModemServer()), StatusSuccess);
}

void TMainF::EndModemConnection() {
    gprsTimer_->stop();
    if (modem::FtpOpen())
        modem::CloseFtp();
    if (modem::SocketOpen())
        modem::CloseTcp();
    modem::CloseBearer();
    modem::CloseModemPort();
    ShowModemConnected(false);
}

void TMainF::Button2Click() {
    if (!modem::SocketOpen()) {
        ShowStatus(tr("Modem: nothing sent, the connection to %1 is closed").arg(ModemServer()), StatusError);
        return;
    }
    const int sent = modem::SendTcp(NarrowBytes(m_ui->GPRSSend->toPlainText()));
    ShowStatus(tr("Modem: %1 bytes sent to %2").arg(sent).arg(ModemServer()), StatusSuccess);
}

void TMainF::GPRSTimerTimer() {
    std::array<std::uint8_t, modem::ReceiveTimerReadBytes> received{};
    const int count = modem::ReadTcp(received, modem::ReceiveTimerReadMs);
    if (count > 0) {
        m_ui->GPRSRcv->appendPlainText(
            NarrowText(std::span(received).first(static_cast<std::size_t>(count))));
    } else if (count == modem::ModemError::NotOpen) {
        EndModemConnection();
        ShowStatus(tr("Modem: the server closed the connection to %1").arg(ModemServer()), StatusWarning);
    }
}

void TMainF::FTPClick() {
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
                       StatusSuccess);
            ShowMessage(this, FileText(*file));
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

bool TMainF::OpenModem(int portNumber) {
    const std::string device = modemPreferences_->Device(portNumber);
    if (modem::OpenModemPort(portNumber, modem::ModemSpeed, device))
        return true;
    const PortError error = modem::ModemPortError();
    const std::string reason =
        error == PortError::PermissionDenied ? PermissionDeniedText(device) : PortErrorText(error);
    ShowStatus(tr("Cannot open %1: %2").arg(QString::fromStdString(device), QString::fromStdString(reason)),
               StatusError);
    return false;
}

// The modem ready, registered and its GPRS bearer up, as both tests need it.
bool TMainF::AttachModem() {
    modemInitResult_ = modem::InitModem();
    return modemInitResult_ == modem::SimState::Ready &&
           modem::RegisterNetwork(modem::RegistrationTimeoutMs) &&
           modem::OpenBearer(modemPreferences_->AccessPointName(), modemPreferences_->UserName(),
                             modemPreferences_->Password());
}

// The status line tells why a test stopped; the page itself stays as it was.
void TMainF::ShowModemFailure() {
    if (modemInitResult_ == modem::SimState::WantsPin)
        ShowStatus(tr("Modem: the SIM card asks for its PIN."), StatusError);
    else if (modemInitResult_ == modem::SimState::WantsPuk)
        ShowStatus(tr("Modem: the SIM card asks for its PUK."), StatusError);
    else
        ShowStatus(
            tr("Modem: %1").arg(QString::fromStdString(modem::ModemFailureText(ModemServer().toStdString()))),
            StatusError);
}

// While connected, "FTP" would take the modem port away from the open socket.
void TMainF::ShowModemConnected(bool connected) {
    m_ui->GPRSTest->setEnabled(!connected);
    m_ui->FTP->setEnabled(!connected);
    m_ui->Button1->setEnabled(connected);
    m_ui->Button2->setEnabled(connected);
}

void TMainF::LoadModemPreferences(const QSettings& store) {
    modemPreferences_->Load(store);
}

void TMainF::SaveModemPreferences(QSettings& store) const {
    modemPreferences_->Save(store);
}

// A window that closes while connected ends the connection as "Close" does.
void TMainF::EndModemSession() {
    const BusyScope busy(*this);
    if (modem::ModemPortOpen())
        EndModemConnection();
    modem::CloseModemPort();
}

} // namespace quillset
