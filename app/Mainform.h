#pragma once

#include "driver/Outcome.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

class QCloseEvent;
class QListWidget;
class QSettings;

namespace Ui {
class TMainF;
}

namespace quillset {

class TInputBlocker;
class TPortList;
class TMyHint;
class TStatusLabel;
class TOperationProgress;
class TTrafficWindow;
class TSetupPages;
class TLogoFunctions;
class TModemPage;
class TMiscPage;

// The kinds of status messages; each but an unknown kind gives the status line its colour.
enum class StatusKind : int {
    Success = 0,
    Warning = 1,
    Working = 2,
    Error = 3,
    // No kind: the line keeps its colours.
    None = -1,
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

// The main window's shell: the form with its tabs and status line, the operation frame and the
// input blocker around it, the preferences, and the one printer driver that every page talks
// through. Each page's handlers live in its controller (app/pages/).
class TMainF : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainF(const TStartOptions& options = {}, QWidget* parent = nullptr);
    ~TMainF() override;
    TMainF(const TMainF&) = delete;
    TMainF& operator=(const TMainF&) = delete;

    // --- Pages that others call on -----------------------------------------------------------
    TSetupPages& Setup() const { return *setup_; }
    TLogoFunctions& Logo() const { return *logo_; }
    TModemPage& Modem() const { return *modem_; }

    // --- Connection and status line ---------------------------------------------------------
    bool ConnectPrinter();
    bool DisconnectPrinter(bool report);
    void ShowStatus(const QString& message, StatusKind kind);

    // The commands of one operation, which run every command and reading through the outcome.
    using PrinterCommands = std::function<void(TDPrinter& printer, Outcome& outcome)>;
    // Connects with the General page's choices, runs the commands and disconnects; the status
    // line then tells how the operation ended: its outcome's message, green when complete,
    // yellow when a reader found nothing, in failureKind (red unless the page says otherwise)
    // when anything failed. False when the printer could not be reached, or was refused: of
    // another family than the one chosen, or not what the page of the control used is for.
    bool WithPrinter(const QString& operation, const PrinterCommands& commands,
                     StatusKind failureKind = StatusKind::Error);
    void ShowConnectionFailure();
    // Shown on the status line before anything is opened: a page's own check of what the operator
    // entered, or a message box's text repeated.
    void ShowRefusal(const QString& message);
    // More of the same news: "Status: Cancelled (...): what the printer holds now".
    void AddToStatus(const QString& more);
    // The status line's tip, which holds the whole of what the line may cut.
    QString StatusTip() const;
    void SetStatusTip(const QString& tip);
    QString SelectedPort() const;

    // --- Tabs -------------------------------------------------------------------------------
    void HideDeviceTabs();
    void SetTabShown(QWidget* page, bool shown);

    // --- Handlers ---------------------------------------------------------------------------
    // True while a handler runs; the window then repaints but takes no other action.
    bool Busy() const { return busyDepth_ > 0; }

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

    // Runs the handler for the operator's own action, unless another one is still running; while
    // a poll reads (RunPoll), the handler runs once the read is over. Every handler is connected
    // through OnUserAction (the Modem page's receive timer excepted, which is no operation), and
    // only to signals of the operator's actions (clicked, activated): currentIndexChanged would
    // run handlers while Get Information fills the window. A check list has no signal of its own
    // for the operator's toggles; its itemChanged is safe because the program changes items only
    // through SetItemChecked and SetItemEnabled, which fire nothing. The control the operator
    // used decides what the printer must be for the handler to talk to it (app/PrinterNeeds.h); a
    // timer's or a shortcut's handler has none.
    void RunHandler(const std::function<void()>& handler, const QWidget* control = nullptr);
    template <class Sender, class Signal, class Receiver>
    void OnUserAction(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)()) {
        const QWidget* control = nullptr;
        if constexpr (std::is_base_of_v<QWidget, Sender>)
            control = sender;
        connect(sender, signal, receiver, [this, receiver, handler, control] {
            RunHandler([receiver, handler] { (receiver->*handler)(); }, control);
        });
    }
    // A read that takes no input from the operator, such as the Modem page's receive timer: a
    // click or a close that comes while it waits runs as soon as it is over, never lost. It waits
    // its turn behind an operation, whose exchange has the window, and is skipped then.
    void RunPoll(const std::function<void()>& read);
    TInputBlocker& InputBlocker() const { return *inputBlocker_; }

    // --- Traffic view -----------------------------------------------------------------------
    // The traffic view, which follows every exchange of the printer and the modem while it is
    // shown (F12, or "Traffic" on the Misc page).
    void ShowTrafficClick();
    TTrafficWindow* TrafficWindow() const { return traffic_; }

    // --- Feature help -----------------------------------------------------------------------
    // F1 on a feature or option list: the explanation of its selected item (one of texts, by row)
    // in the help pop-up.
    void ExplainSelectedItem(QListWidget* list, int key, std::span<const char* const> texts);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // SIGTERM, SIGHUP (a session that logs out) or SIGINT, caught for the program
    // (link/StopSignals.h), come in through the event loop. The first is the close button's
    // request, which waits for an operation to finish, and the operation's end is then told on
    // standard error as well; each one more presses the operation's Cancel, so a third stops a logo
    // store that finishes its picture at once.
    void WatchStopSignals();
    void StopSignalsCame();

    void SetUpControls();
    void SetUpPageKeys();
    // To the next page shown (1) or the one before (-1), round the end.
    void TurnPage(int step);
    void SetUpStatusLine();
    void SetUpTrafficKey();
    void CreatePages();
    void InstallWaitHooks();

    void FormCreate(const TStartOptions& options);
    void FormClose();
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
    QString ConnectFailureReason(const QString& port) const;
    // The operation's end on the status line.
    void ShowOutcome(const Outcome& outcome, StatusKind failureKind);
    std::optional<QString> RefusalOfConnectedPrinter() const;

    std::unique_ptr<Ui::TMainF> m_ui;
    TStatusLabel* statusPanel_ = nullptr;
    TTrafficWindow* traffic_ = nullptr;
    std::unique_ptr<TMyHint> hint_;
    bool keepPreferences_ = false;
    int busyDepth_ = 0;
    bool closeRequested_ = false;
    // While a poll waits for its device, what the operator asks for meanwhile waits for its end.
    bool polling_ = false;
    std::vector<std::function<void()>> afterPoll_;
    // The progress of the operation that runs, for the stop signals to cancel it.
    TOperationProgress* progress_ = nullptr;
    int stopSignalsTaken_ = 0;
    // The control of the handler that runs, while it runs.
    const QWidget* actingControl_ = nullptr;
    TInputBlocker* inputBlocker_ = nullptr;
    TPortList* portList_ = nullptr;
    SleepHook previousSleepHook_;
    IdleHook previousIdleHook_;
    // The controllers that the shell or another page calls on; every controller is the window's
    // child.
    TSetupPages* setup_ = nullptr;
    TLogoFunctions* logo_ = nullptr;
    TModemPage* modem_ = nullptr;
    TMiscPage* misc_ = nullptr;
    // Declared last so that it goes first: its destructor ends an open connection while the
    // window still stands.
    TDPrinter printer_;
};

} // namespace quillset
