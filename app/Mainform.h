#pragma once

#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;
class QCloseEvent;
class QFileDialog;
class QLabel;
class QMenu;
class QSettings;
class QTimer;

namespace Ui {
class TMainF;
}

namespace quillset {

class TMyHint;

// The kinds of status messages; each but an unknown kind gives the status line its colour.
enum StatusKind : int {
    StatusSuccess = 0,
    StatusWarning = 1,
    StatusWorking = 2,
    StatusError = 3,
};

// How the window starts besides its preferences.
struct TStartOptions {
    // A port offered first in Com and selected, with the family to select, such as the port of
    // the in-process printer simulator. Preferences are then left as they were at close, so a
    // demonstration never changes the operator's own choices.
    QString demoPort;
    int demoFamily = -1;
};

// The main window: the General page, the setup, device test, modem and misc pages, the status
// line, and the one printer driver that every page talks through. Handlers live in one file per
// page; this file's companion holds the shell.
class TMainF : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainF(const TStartOptions& options = {}, QWidget* parent = nullptr);
    ~TMainF() override;
    TMainF(const TMainF&) = delete;
    TMainF& operator=(const TMainF&) = delete;

    // --- Shell ------------------------------------------------------------------------------
    bool ConnectPrinter();
    bool DisconnectPrinter(bool report);
    void ShowStatus(const QString& message, int kind);

    // What the end of a printer operation reports: "Operation complete!", or nothing because
    // the commands showed their own message.
    enum class Completion { Report, Quiet };
    using PrinterCommands = std::function<Completion(TDPrinter& printer)>;
    // Connects with the General page's choices, runs the commands and disconnects. False when
    // the printer could not be reached; the status line then says so.
    bool WithPrinter(const PrinterCommands& commands);

    // True while a handler runs; the window then repaints but takes no other action.
    bool Busy() const { return busyDepth_ > 0; }

    // --- General page -----------------------------------------------------------------------
    void GetSettingsClick();
    void UpdateRT37Items();

    // --- Misc page --------------------------------------------------------------------------
    void RefreshPrintersClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Marks the window busy for as long as it lives; a close asked for meanwhile runs after.
    class BusyScope {
    public:
        explicit BusyScope(TMainF& window);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TMainF& window_;
    };

    // Runs the handler for the operator's own action, unless another one is still running.
    // Every handler, a timer's included, is connected through OnUserAction, and only to signals
    // of the operator's actions (clicked, activated, a timer's timeout): currentIndexChanged
    // would run handlers while Get Information fills the window. A check list has no signal of
    // its own for the operator's toggles; its itemChanged is safe because the program changes
    // items only through SetItemChecked and SetItemEnabled, which fire nothing.
    void RunHandler(void (TMainF::*handler)());
    template <class Sender, class Signal>
    void OnUserAction(Sender* sender, Signal signal, void (TMainF::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunHandler(handler); });
    }

    void SetUpControls();
    void SetUpStatusLine();
    void SetUpNonVisualParts();
    void ConnectHandlers();
    void InstallWaitHooks();

    void FormCreate(const TStartOptions& options);
    void FormClose();
    void HideDeviceTabs();
    void SetTabShown(QWidget* page, bool shown);
    void FillPortList(const TStartOptions& options);
    void SelectDemoPrinter(const TStartOptions& options);
    static std::unique_ptr<QSettings> OpenPreferences();
    void LoadPreferences(QSettings* store);
    void SavePreferences();
    void SelectPrinterPreference(const QString& name);
    void SelectPortPreference(const QString& port);
    void SelectSpeedPreference(int speed);
    static QString DefaultPairingKey(const QSettings* store);
    QString ConnectFailureReason(const QString& port) const;

    // Get Information, one function per group of its steps.
    void ResetPagesBeforeReading();
    void ShowFeatures();
    void ReadClock();
    void ShowReaderPages();
    void ReadRT37Settings();
    void ReadRT37Registers();
    void ReadRT37AutoOff();
    void ShowKvdSetup();
    void ShowBatteryAndName();
    void ReadUniversalReader();
    void ReadGeneralBlock();
    void ReadBluetoothBlock();
    void ReadWifiBlock();
    void ReadLanBlock();

    std::unique_ptr<Ui::TMainF> m_ui;
    QLabel* statusPanel_ = nullptr;
    QMenu* logoMenu_ = nullptr;
    QTimer* gprsTimer_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    std::unique_ptr<TMyHint> hint_;
    bool keepPreferences_ = false;
    int busyDepth_ = 0;
    bool closeRequested_ = false;
    SleepHook previousSleepHook_;
    IdleHook previousIdleHook_;
    // Declared last so that it goes first: its destructor ends an open connection while the
    // window still stands.
    TDPrinter printer_;
};

} // namespace quillset
