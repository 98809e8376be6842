#pragma once

#include "app/pages/Page.h"
#include "modem/AtEngine.h"

#include <QString>

class QSettings;
class QTimer;

namespace quillset {

class TModemPreferences;

// The Modem page: a GPRS test through the modem on its own serial port, and its settings.
class TModemPage : public TPage {
public:
    TModemPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer);

    void GPRSTestClick();
    void Button1Click();
    void Button2Click();
    void FTPClick();
    void GPRSTimerTimer();
    // Shows the Modem page, which is hidden otherwise (quillset --modem, Ctrl+Shift+M).
    void ShowModemPage();

    void LoadPreferences(const QSettings& store);
    void SavePreferences(QSettings& store) const;
    // A window that closes while connected ends the connection as "Close" does.
    void EndModemSession();

private:
    // A modem test: "Close" stays usable for as long as it lives, and stops the test.
    class ModemTestScope {
    public:
        explicit ModemTestScope(TModemPage& page);
        ~ModemTestScope();
        ModemTestScope(const ModemTestScope&) = delete;
        ModemTestScope& operator=(const ModemTestScope&) = delete;

    private:
        TModemPage& page_;
        bool closeWasEnabled_;
    };
    void CloseOrStopModemClick();

    bool OpenModem(int portNumber);
    bool AttachModem();
    void ShowModemFailure();
    void ShowModemConnected(bool connected);
    void EndModemConnection();
    void ModemReceiveTick();
    // "HOST:PORT" of the test server, for the status line.
    QString ModemServer() const;

    TModemPreferences* modemPreferences_ = nullptr;
    QTimer* gprsTimer_ = nullptr;
    modem::SimState::Code modemInitResult_ = modem::SimState::Ready;
    bool modemTestRunning_ = false;
};

} // namespace quillset
