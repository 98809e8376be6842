#pragma once

#include "driver/Outcome.h"
#include "driver/SettingsCommands.h"
#include "driver/SettingsWrite.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "logo/LogoImage.h"
#include "modem/AtEngine.h"
#include "profile/SettingsProfile.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSettings;
class QTimer;

namespace Ui {
class TMainF;
}

namespace quillset {

struct PrinterInformation;
class TInputBlocker;
class TPortList;
class TMyHint;
class TStatusLabel;
class TModemPreferences;
class TOperationProgress;
class TTrafficWindow;

// The kinds of status messages; each but an unknown kind gives the status line its colour.
enum StatusKind : int {
    StatusSuccess = 0,
    StatusWarning = 1,
    StatusWorking = 2,
    StatusError = 3,
    // No kind: the line keeps its colours.
    StatusNone = -1,
};

// How the window starts besides its preferences.
struct TStartOptions {
    // A port offered first in Com and selected, with the family to select, such as the port of
    // the in-process printer simulator. Preferences are then left as they were at close, so a
    // demonstration never changes the operator's own choices.
    QString demoPort;
    int demoFamily = -1;
};

// Creates the file, and the folders to it, readable and writable by its owner only, unless it
// is there already. False when it could not be made.
bool CreateOwnerOnly(const QString& path);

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

    // The commands of one operation, which run every command and reading through the outcome.
    using PrinterCommands = std::function<void(TDPrinter& printer, Outcome& outcome)>;
    // Connects with the General page's choices, runs the commands and disconnects; the status
    // line then tells how the operation ended: its outcome's message, green when complete,
    // yellow when a reader found nothing, in failureKind (red unless the page says otherwise)
    // when anything failed. False when the printer could not be reached, or was refused: of
    // another family than the one chosen, or not what the page of the control used is for.
    bool WithPrinter(const QString& operation, const PrinterCommands& commands, int failureKind = 3);
    // The operation's end on the status line.
    void ShowOutcome(const Outcome& outcome, int failureKind = 3);

    // True while a handler runs; the window then repaints but takes no other action.
    bool Busy() const { return busyDepth_ > 0; }

    // --- General page -----------------------------------------------------------------------
    void GetSettingsClick();
    void AboutClick();
    // Finds the family and the speed of the printer on the chosen port and selects them.
    void DetectClick();
    void UpdateRT37Items();

    // --- Misc page --------------------------------------------------------------------------
    void RefreshPrintersClick();
    void WinPrintClick();
    void PrintShortTestClick();
    void PrintLongTestClick();
    void LineFeedClick();
    void BeepClick();
    void TotalResetClick();
    void TurnOffClick();
    void FeedPaperClick();
    // The traffic view, which follows every exchange while it is shown (F12, or "Traffic").
    void ShowTrafficClick();
    TTrafficWindow* TrafficWindow() const { return traffic_; }

    // --- Device test pages ------------------------------------------------------------------
    void ScanClick();
    void PrintClick();
    void ScanBarcodeClick();
    void PrintBarcodeClick();
    void PrintBarTypeChange();
    void SCResetClick();
    void SCPrintClick();
    void MFReadClick();
    void MFPrintClick();
    void URGetInfoClick();
    void URLedClick();

    // --- Modem page -------------------------------------------------------------------------
    void GPRSTestClick();
    void Button1Click();
    void Button2Click();
    void FTPClick();
    void GPRSTimerTimer();
    // Shows the Modem page, which is hidden otherwise (quillset --modem, Ctrl+Shift+M).
    void ShowModemPage();

    // --- Setup pages, network and clock, feature help ------------------------------------
    void RT37SetSettingsClick();
    void KVD730SetSettingsClick();
    void PredefinedChange();
    void RT37DefaultsClick();
    void KVD730ResetDefaultsClick();
    void KVD730SetupClickCheck();
    void RT37SaveSettingsClick();
    void RT37LoadSettingsClick();
    void KVD730SaveSettingsClick();
    void KVD730LoadSettingsClick();
    void KVD730WFApplyClick();
    void KVD730LANApplyClick();
    void KVD730BTApplyClick();
    void SyncRTCClick();
    void SupportKeyUp(QListWidget* sender, int key);
    void KVD730SetupKeyUp(QListWidget* sender, int key);

    // --- Logo functions ---------------------------------------------------------------------
    void LogoBrowseClick();
    void LogoPreviewClick();
    void LogoLoadClick();
    void LogoPrintClick();
    void Normal203x203DPI1Click();
    void DoubleWidth101x203DPI1Click();
    void DoubleHeight203x101DPI1Click();
    void Doubled101x101DPI1Click();
    void LogoEraseClick();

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

    // A modem test: "Close" stays usable for as long as it lives, and stops the test.
    class ModemTestScope {
    public:
        explicit ModemTestScope(TMainF& window);
        ~ModemTestScope();
        ModemTestScope(const ModemTestScope&) = delete;
        ModemTestScope& operator=(const ModemTestScope&) = delete;

    private:
        TMainF& window_;
        bool closeWasEnabled_;
    };
    void CloseOrStopModemClick();

    // SIGTERM, SIGHUP (a session that logs out) or SIGINT, caught for the program
    // (link/StopSignals.h), come in through the event loop. The first is the close button's
    // request, which waits for an operation to finish, and the operation's end is then told on
    // standard error as well; each one more presses the operation's Cancel, so a third stops a logo
    // store that finishes its picture at once.
    void WatchStopSignals();
    void StopSignalsCame();

    // Runs the handler for the operator's own action, unless another one is still running; while
    // the Modem page's receive timer reads, the handler runs once the read is over. Every handler
    // is connected through OnUserAction (the receive timer's tick excepted, which is no
    // operation), and only to signals of the operator's actions (clicked, activated):
    // currentIndexChanged would run handlers while Get Information fills the window. A check list
    // has no signal of its own for the operator's toggles; its itemChanged is safe because the
    // program changes items only through SetItemChecked and SetItemEnabled, which fire nothing.
    // The control the operator used decides what the printer must be for the handler to talk to
    // it (app/PrinterNeeds.h); a timer's or a shortcut's handler has none.
    void RunHandler(void (TMainF::*handler)(), const QWidget* control = nullptr);
    template <class Sender, class Signal>
    void OnUserAction(Sender* sender, Signal signal, void (TMainF::*handler)()) {
        const QWidget* control = nullptr;
        if constexpr (std::is_base_of_v<QWidget, Sender>)
            control = sender;
        connect(sender, signal, this, [this, handler, control] { RunHandler(handler, control); });
    }

    void SetUpControls();
    void SetUpPageKeys();
    // To the next page shown (1) or the one before (-1), round the end.
    void TurnPage(int step);
    void SetUpStatusLine();
    void SetUpNonVisualParts();
    void ConnectHandlers();
    void InstallWaitHooks();

    void FormCreate(const TStartOptions& options);
    void FormClose();
    void HideDeviceTabs();
    void SetTabShown(QWidget* page, bool shown);
    void FillPortList(const TStartOptions& options);
    void FollowPortChoice();
    void SelectDemoPrinter(const TStartOptions& options);
    static std::unique_ptr<QSettings> OpenPreferences();
    void LoadPreferences(QSettings* store);
    void LoadPlaces(const QSettings& store);
    void SavePreferences();
    void SelectPrinterPreference(const QString& name);
    void SelectPortPreference(const QString& port);
    void SelectSpeedPreference(int speed);
    QString SelectedPort() const;
    void ShowConnectionFailure();
    QString ConnectFailureReason(const QString& port) const;
    // Shown on the status line before anything is opened: a page's own check of what the operator
    // entered, or a message box's text repeated.
    void ShowRefusal(const QString& message);
    // More of the same news: "Status: Cancelled (...): what the printer holds now".
    void AddToStatus(const QString& more);
    std::optional<QString> RefusalOfConnectedPrinter() const;

    // Get Information: what it read shown one group at a time.
    void ResetPagesBeforeReading();
    void MarkWhatWasRead(bool current);
    void ShowFeatures();
    void ShowClock(const PrinterInformation& info);
    void ShowReaderPages();
    void ShowRT37Settings(const PrinterInformation& info);
    void ShowRT37Registers(const PrinterInformation& info);
    void ShowRT37AutoOff(const PrinterInformation& info);
    void ShowKvdSetup();
    void ShowBatteryAndName(const PrinterInformation& info);
    void ShowUniversalReader(const PrinterInformation& info);
    void ShowGeneralBlock(const PrinterInformation& info);
    void ShowBluetoothBlock(const PrinterInformation& info);
    void ShowWifiBlock(const PrinterInformation& info);
    void ShowLanBlock(const PrinterInformation& info);
    void OfferSettingsWrites(const PrinterInformation& info);
    void OfferWrites(std::initializer_list<QAbstractButton*> buttons, bool everythingRead);

    // Device test pages and Misc page.
    void ConnectDeviceTestHandlers();
    void ConnectMiscHandlers();
    void ReadMagneticCard(TDPrinter& printer, Outcome& outcome);
    void ShowScannedBarcode(std::uint8_t code, const QString& scanned);
    void ApplyBarcodeSizeList();
    void ShowFeedDirection(int direction);

    // Modem page.
    void SetUpModemPage();
    bool OpenModem(int portNumber);
    bool AttachModem();
    void ShowModemFailure();
    void ShowModemConnected(bool connected);
    void LoadModemPreferences(const QSettings& store);
    void SaveModemPreferences(QSettings& store) const;
    void EndModemSession();
    void EndModemConnection();
    void ModemReceiveTick();
    // "HOST:PORT" of the test server, for the status line.
    QString ModemServer() const;
    TModemPreferences* modemPreferences_ = nullptr;
    // While the receive timer's read waits for the modem, what the operator asks for meanwhile
    // waits for its end.
    bool modemPolling_ = false;
    std::vector<std::function<void()>> afterModemPoll_;
    modem::SimState::Code modemInitResult_ = modem::SimState::Ready;
    bool modemTestRunning_ = false;

    // Setup pages, network and clock, feature help.
    void ConnectSetupHandlers();
    void ConnectNetworkHandlers();
    void ConnectHelpHandlers();
    RT37PageValues RT37Page() const;
    // The settings the Setup pages hold, by the names of the settings table: the RT-37 page's, and
    // the KVD page's of the groups given (the network groups only while the printer offers them).
    SettingValues RT37PageSettings() const;
    SettingValues KvdPageSettings(const std::set<SettingGroup>& groups) const;
    void ShowRT37PageSettings(const SettingValues& settings);
    void ShowKvdPageSettings(const SettingValues& settings);
    // Set Settings of either page: the printer's settings as they stand kept as a dated backup in
    // the user's data folder, then the page's writes, then a read-back of what the page holds.
    void SetSettingsWithBackup(const SettingValues& wanted,
                               const std::function<SettingSteps(TDPrinter&)>& steps);
    bool KeepBackup(TDPrinter& printer, Outcome& outcome);
    void SaveSettings(Family family, const SettingValues& settings);
    std::optional<SettingsProfile> LoadSettings(Family family);
    QString ChooseSettingsFile(bool saving, const QString& proposedName = {});
    // The field's value, or none after a message that names what is wrong with it.
    std::optional<IpAddress> CheckedAddress(const QLineEdit& edit, const QString& invalidMessage);
    std::optional<std::string> CheckedText(const QLineEdit& edit, const QString& fieldName);
    std::optional<WifiSettings> EnteredWifiSettings();
    std::optional<LanSettings> EnteredLanSettings();
    void ExplainSelectedItem(QListWidget* list, int key, std::span<const char* const> texts);

    // Logo functions.
    void ConnectLogoHandlers();
    void AddLogoControls();
    void LogoFileEdited();
    // The chosen file as the printer last identified would take it, shown before anything is sent.
    void PreviewChosenLogo();
    void RedrawLogoPicture();
    void ShowLogoPicture(const std::optional<ConvertedLogo>& logo);
    void ReportLogo(LogoMessage message);
    void PrintStoredLogo(std::uint8_t mode);
    // Whether the conversion's outcome goes to the status line.
    enum class LogoOutcome { Reported, Unreported };
    // The chosen file for the connected printer; what the conversion said becomes the outcome's
    // message, its failure the outcome's failure.
    std::optional<ConvertedLogo> ConvertForPrinter(const TDPrinter& printer, Outcome& outcome,
                                                   LogoBitOrder order);
    std::optional<ConvertedLogo> ConvertLogoFile(const LogoLimits& limits, LogoBitOrder order,
                                                 LogoOutcome outcome = LogoOutcome::Reported);
    QLabel* logoPicture_ = nullptr;

    std::unique_ptr<Ui::TMainF> m_ui;
    TStatusLabel* statusPanel_ = nullptr;
    QMenu* logoMenu_ = nullptr;
    QTimer* gprsTimer_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    TTrafficWindow* traffic_ = nullptr;
    QFileDialog* settingsDialog_ = nullptr;
    // The serial number of the printer Get Information last read, for the settings files.
    std::string lastSerial_;
    std::unique_ptr<TMyHint> hint_;
    bool keepPreferences_ = false;
    int busyDepth_ = 0;
    bool closeRequested_ = false;
    // The progress of the operation that runs, for the stop signals to cancel it.
    TOperationProgress* progress_ = nullptr;
    int stopSignalsTaken_ = 0;
    // The control of the handler that runs, while it runs.
    const QWidget* actingControl_ = nullptr;
    TInputBlocker* inputBlocker_ = nullptr;
    TPortList* portList_ = nullptr;
    SleepHook previousSleepHook_;
    IdleHook previousIdleHook_;
    // Declared last so that it goes first: its destructor ends an open connection while the
    // window still stands.
    TDPrinter printer_;
};

} // namespace quillset
