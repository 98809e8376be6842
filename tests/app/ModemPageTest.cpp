// The Modem page against the modem simulator on a pseudo-terminal, whose sockets reach a real
// TCP echo server on 127.0.0.1; the page finds both through its preferences.
#include "WindowFixture.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "sim/ModemSimulator.h"
#include "support/EchoServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace modem = quillset::modem;
namespace sim = quillset::sim;
using modem::test::EchoServer;

// A change to the simulated modem's configuration, as a table of cases gives it.
using ModemSetup = std::function<void(sim::ModemConfig&)>;
// Lets a function be a column of the table of failed connects, where each row brings its own
// change to the simulator.
Q_DECLARE_METATYPE(ModemSetup)

namespace {

// Long enough for any exchange with the simulator, which answers at once.
constexpr int AnswerMs = 5000;

// Expected, in this order and ahead of BearerClosing, when the operator ends an open connection.
// They are absent when the server has ended it first.
const QStringList SocketClosing{"AT+WIPDATA=2,1,0", "AT+WIPCLOSE=2,1"};
// The last commands expected of a connection or FTP test, in this order, whether it succeeded or
// failed early.
const QStringList BearerClosing{"AT+WIPBR=0,5", "AT+WIPBR=0,6", "AT+WIPCFG=0"};

// The modem simulator and the echo server, and the preferences that point the page at them.
// The driver's modem state is one per process, so each bench starts it afresh.
class ModemBench {
public:
    // The caller's change is applied after the bench's own settings, so it can override them, and
    // before the simulator starts. The port's path is asked for only after the start. The tests
    // build their window after the bench, so that the preferences written here are already in
    // place.
    explicit ModemBench(const ModemSetup& change = {}) {
        modem::ResetModem();
        sim::ModemConfig config;
        config.ftpFolder = folder.path().toStdString();
        if (change)
            change(config);
        simulator = std::make_unique<sim::ModemSimulator>(config);
        // Ends the whole run rather than one test, since a constructor cannot fail a test and no
        // case means anything without both partners.
        if (!server.Ok() || !simulator->Start())
            qFatal("no echo server or no pseudo-terminal for the modem simulator");
        const QString device = QString::fromStdString(simulator->PortPath());
        preferences.Write(QStringLiteral("ModemConnectDevice"), device);
        preferences.Write(QStringLiteral("ModemFtpDevice"), device);
        preferences.Write(QStringLiteral("ModemTestServerPort"), server.Port());
    }
    // The body runs before the members are destroyed, so the driver's state is reset while the
    // simulator and the server still exist.
    ~ModemBench() { modem::ResetModem(); }
    // A copy would reset the driver's one modem state a second time when it was destroyed, under
    // the bench still in use.
    ModemBench(const ModemBench&) = delete;
    ModemBench& operator=(const ModemBench&) = delete;

    // Returns a copy of the record as it stands now; commands that arrive later show up only in a
    // new call.
    std::vector<std::string> Commands() const { return simulator->Record().commands; }
    // What the modem received after the first count commands.
    QStringList CommandsAfter(std::size_t count) const {
        QStringList after;
        const std::vector<std::string> commands = Commands();
        // With 12 commands on record and a count of 9, this gives those at 9, 10 and 11. A count
        // at or past the end gives an empty list.
        for (std::size_t index = count; index < commands.size(); ++index)
            after << QString::fromStdString(commands[index]);
        return after;
    }
    bool Sent(const std::string& command) const {
        const std::vector<std::string> commands = Commands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // For commands whose tail depends on the settings, such as "AT+WIPBR=2,6,", where a match of
    // the whole text would tie the test to them.
    bool SentAnyStarting(const std::string& prefix) const {
        const std::vector<std::string> commands = Commands();
        return std::any_of(commands.begin(), commands.end(),
                           [&prefix](const std::string& command) { return command.starts_with(prefix); });
    }
    // The last commands the modem received are these.
    bool EndsWith(const QStringList& last) const {
        // The size is tested first because the subtraction is unsigned and would wrap if fewer
        // commands had come than are asked for. With 10 on record and 3 asked for, the commands
        // from index 7 on are compared. Order counts, and nothing may follow them.
        const std::size_t count = Commands().size();
        return count >= static_cast<std::size_t>(last.size()) &&
               CommandsAfter(count - static_cast<std::size_t>(last.size())) == last;
    }
    // Puts a file into the folder that the simulator was given as its FTP folder. The file is
    // flushed and closed when the QFile goes out of scope, so it is complete when this returns.
    void Serve(const QString& name, const QByteArray& content) const {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write the served file");
    }

    // Members are destroyed in reverse order, so the simulator goes first, while the folder it
    // serves and the server its sockets reach are still there. Keep it declared last.
    QTemporaryDir folder;
    PreferenceStore preferences;
    EchoServer server;
    std::unique_ptr<sim::ModemSimulator> simulator;
};

// The Modem page of a window, shown as the operator would show it.
class ModemWindow : public Window {
public:
    // The tab is hidden in a new window, so the page is brought up here before a test clicks on
    // it.
    explicit ModemWindow(const quillset::TStartOptions& options = {}) : Window(options) {
        Main().Modem().ShowModemPage();
    }

    QPlainTextEdit* Received() const { return Control<QPlainTextEdit>("GPRSRcv"); }
    QTimer* ReceiveTimer() const { return Control<QTimer>("GPRSTimer"); }
    // On its page, whether or not Get Information has hidden the page since.
    bool Enabled(const char* button) const { return Control(button)->isEnabledTo(Control("TabModem")); }
    // Covers only what the operator sees and the timer; whether the driver has let go of the port
    // is a separate question, which the tests put to ModemPortOpen.
    bool Idle() const {
        return Enabled("GPRSTest") && Enabled("FTP") && !Enabled("Button1") && !Enabled("Button2") &&
               !ReceiveTimer()->isActive();
    }
    // Not the opposite of Idle: while an operation is under way, or if the buttons are left half
    // switched, both are false. The FTP button is left out and checked on its own in
    // closeEndsTheConnection.
    bool Connected() const {
        return !Enabled("GPRSTest") && Enabled("Button1") && Enabled("Button2") && ReceiveTimer()->isActive();
    }
    void Type(const char* edit, const QString& text) const { Control<QLineEdit>(edit)->setText(text); }
};

} // namespace

class ModemPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void modemTabIsHiddenUntilItsShortcut() {
        const PreferenceStore store;
        Window window;
        QVERIFY(!window.VisibleTabs().contains(QStringLiteral("TabModem")));
        // Qt delivers a shortcut only to the active window, so the key press would have no effect
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(&window.Main()));
        QTest::keyClick(&window.Main(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(window.VisibleTabs().contains(QStringLiteral("TabModem")));
        QCOMPARE(window.Tabs()->currentWidget()->objectName(), QStringLiteral("TabModem"));
    }

    void connectSendReceiveUntilTheServerCloses() {
        ModemBench bench;
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY2(window.Connected(), qPrintable(window.StatusText()));
        QVERIFY(bench.server.WaitForClient(AnswerMs));
        QVERIFY(modem::ModemPortOpen());
        // Taken once the connection stands, so that the comparison at the end sees only what came
        // after it.
        const std::size_t connectCommands = bench.Commands().size();

        window.Control<QPlainTextEdit>("GPRSSend")->setPlainText(QStringLiteral("hello"));
        window.Click("Button2");
        QVERIFY(bench.server.WaitForReceived(5, AnswerMs));
        QCOMPARE(bench.server.Received(), (modem::test::Bytes{'h', 'e', 'l', 'l', 'o'}));
        // The waiting macro runs the event loop, without which the receive timer could not fire
        // and the echo would never be shown.
        QTRY_COMPARE_WITH_TIMEOUT(window.Received()->toPlainText(), QStringLiteral("hello"), AnswerMs);
        // From here on, only what the test pushes can come back, so the second text is known to be
        // sent by the server unasked.
        bench.server.SetEcho(false);
        bench.server.Push({'w', 'o', 'r', 'l', 'd'});
        QTRY_COMPARE_WITH_TIMEOUT(window.Received()->toPlainText(), QStringLiteral("hello\nworld"), AnswerMs);

        bench.server.CloseClient();
        // No button is clicked: the page has to notice the server's close by itself, through its
        // timer.
        QTRY_VERIFY_WITH_TIMEOUT(window.Idle(), AnswerMs);
        QVERIFY(!modem::ModemPortOpen());
        // No SocketClosing here, since the server has already ended the socket. The list also
        // shows that the sent text was not recorded as a command.
        QCOMPARE(bench.CommandsAfter(connectCommands), BearerClosing);
    }

    // The receive timer reads the modem every 100 ms and waits up to 200 ms for it: clicks come
    // while it waits. None is lost, and none runs inside the read.
    void everySendClickedSends() {
        ModemBench bench;
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Connected());
        QVERIFY(bench.server.WaitForClient(AnswerMs));
        bench.server.SetEcho(false);
        window.Control<QPlainTextEdit>("GPRSSend")->setPlainText(QStringLiteral("x"));
        constexpr int Clicks = 10;
        int clicked = 0;
        QTimer hand;
        // The clicks come from a timer and not from the test's own flow, so that they can arrive
        // whenever an event loop runs, also one that runs while the modem is being read.
        QObject::connect(&hand, &QTimer::timeout, [&] {
            QWidget* send = window.Control<QWidget>("Button2");
            QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
            if (++clicked == Clicks)
                hand.stop();
        });
        // 130 ms is no multiple of the receive timer's 100 ms, so each click falls about 30 ms
        // later in the timer's period than the one before and the ten meet it at different points.
        // Together they take about 1.3 s, well within AnswerMs.
        hand.start(130);
        QTRY_COMPARE_WITH_TIMEOUT(clicked, Clicks, AnswerMs);
        QVERIFY(bench.server.WaitForReceived(Clicks, AnswerMs));
        // One period of 100 ms and one read of 200 ms: a click that was sent twice would have
        // shown its extra byte by then.
        QTest::qWait(300);
        // Exactly ten bytes, so a lost click and a doubled one both fail. The parentheses matter:
        // they ask for Clicks copies of 'x', where braces would make a list of two values.
        QCOMPARE(bench.server.Received(), modem::test::Bytes(Clicks, 'x'));
        // Each click is a send of its own, so the last status speaks of 1 byte and not of 10.
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Modem: 1 bytes sent to modemtest.example.com:%1")
                     .arg(bench.server.Port()));
    }

    // One click on "Close" while the timer reads: the connection ends, and the status line says so.
    void closeClosesAtTheFirstClick() {
        ModemBench bench;
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Connected());
        // By 350 ms the 100 ms timer has had time to fire, so the click comes amid its reads. The
        // click runs from the event loop of the waiting macro below.
        QTimer::singleShot(350, [&] {
            QWidget* close = window.Control<QWidget>("Button1");
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        });
        // There is no second click, so a close that was swallowed by a read would leave the page
        // connected until this time is up.
        QTRY_VERIFY_WITH_TIMEOUT(window.Idle(), 2000);
        QVERIFY(!modem::ModemPortOpen());
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Modem: the connection to modemtest.example.com:%1 "
                                "is closed")
                     .arg(bench.server.Port()));
    }

    void refusedConnectionNamesTheServer() {
        const ModemBench bench;
        // Replaces the echo server's port that the bench has just stored, and must do so before
        // the window is built. The test depends on nothing listening on port 1.
        bench.preferences.Write(QStringLiteral("ModemTestServerPort"), 1);
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Idle());
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Modem: the server refused the connection to "
                                                     "modemtest.example.com:1 (error 842)"));
        QCOMPARE(window.StatusColour(), Red);
    }

    void closeEndsTheConnection() {
        ModemBench bench;
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Connected());
        QVERIFY2(!window.Enabled("FTP"), "FTP would take the port from the open socket");
        const std::size_t connectCommands = bench.Commands().size();
        window.Click("Button1");
        QVERIFY(window.Idle());
        QVERIFY(!modem::ModemPortOpen());
        // The socket is closed before the bearer that carries it. Compare
        // connectSendReceiveUntilTheServerCloses, where the first part is missing.
        QCOMPARE(bench.CommandsAfter(connectCommands), SocketClosing + BearerClosing);
    }

    void closingTheWindowEndsTheConnection() {
        ModemBench bench;
        ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Connected());
        const std::size_t connectCommands = bench.Commands().size();
        window.Close();
        // Checked while the bench is still alive, because its destructor resets the modem and
        // would hide a port that the window had left open.
        QVERIFY(!modem::ModemPortOpen());
        QCOMPARE(bench.CommandsAfter(connectCommands), SocketClosing + BearerClosing);
    }

    // The receive timer reads the modem on the window's thread, so it waits while the printer works.
    void receiveTimerWaitsForAPrinterExchange() {
        ModemBench bench;
        sim::PrinterConfig config = sim::PrinterConfig::ForModel(sim::Model::RT37);
        // The low speed draws the exchange out, so that the probe finds the window busy often
        // enough. The window's Speed list is set to the same value below.
        config.speed = 9600;
        sim::PrinterSimulator printer(config);
        QVERIFY(printer.Start());
        const ModemWindow window(
            {QString::fromStdString(printer.PortName()), sim::FamilyOf(sim::Model::RT37)});
        window.List("Speed")->setCurrentText(QStringLiteral("9600 Bps"));
        window.Click("GPRSTest");
        QVERIFY(window.Connected());
        bench.server.SetEcho(false);
        int busyTicksAfterPush = 0;
        QString shownWhileBusy;
        QTimer probe;
        // The probe runs inside the event loop that turns while Get Information is at work. It
        // does nothing until the window is busy, so no byte is pushed too early.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!window.Main().Busy())
                return;
            // The increment comes after the comparison, so the bytes are pushed at the first busy
            // tick only, while the count goes on.
            if (busyTicksAfterPush++ == 0)
                bench.server.Push({'l', 'a', 't', 'e'});
            // Text is added up over all busy ticks, so even a text shown for a moment would leave
            // its trace.
            shownWhileBusy += window.Received()->toPlainText();
        });
        probe.start(10);
        window.Click("GetSettings");
        // More than 20 ticks of 10 ms are over 200 ms, at least two periods of the receive timer.
        // With a shorter exchange the empty text checked next would prove nothing.
        QVERIFY2(busyTicksAfterPush > 20, "the exchange outlasts the way of the pushed bytes to the modem");
        QCOMPARE(shownWhileBusy, QString());
        QVERIFY2(!window.VisibleTabs().contains(QStringLiteral("TabModem")),
                 "Get Information hides the page");
        QVERIFY(window.Connected());
        // The bytes were held back, not lost: once the printer is done, the timer reads them.
        QTRY_COMPARE_WITH_TIMEOUT(window.Received()->toPlainText(), QStringLiteral("late"), AnswerMs);
    }

    void failedConnectClosesThePort_data() {
        QTest::addColumn<ModemSetup>("modemSetup");
        QTest::addColumn<QString>("accessPointName");
        QTest::addColumn<QString>("status");
        // Tells whether the connect got as far as the command that starts with "AT+WIPBR=2,6,".
        // Only the refused bearer does; the other rows stop before it.
        QTest::addColumn<bool>("bearerConfigured");
        QTest::newRow("SIM asks for its PIN")
            << ModemSetup([](sim::ModemConfig& c) { c.sim = sim::SimCard::PinRequired; })
            << QStringLiteral("internet") << QStringLiteral("Status: Modem: the SIM card asks for its PIN.")
            << false;
        // The quote would end the text inside the command, and what follows it would be taken as a
        // further parameter. The connect therefore has to stop before it sends the name.
        QTest::newRow("access point name with a quote")
            << ModemSetup() << QStringLiteral("internet\",\"x")
            << QStringLiteral("Status: Modem: refused: a text holds a double quote or a control character, "
                              "or a PIN or PUK "
                              "holds more than digits")
            << false;
        // The simulated network expects another access point name than the one the row types in,
        // so the failure comes from the modem's answer and not from a check on the page.
        QTest::newRow("bearer refused")
            << ModemSetup([](sim::ModemConfig& c) { c.accessPointName = "other"; })
            << QStringLiteral("internet")
            << QStringLiteral("Status: Modem: the access point refused the user name or password (error 847)")
            << true;
    }

    void failedConnectClosesThePort() {
        QFETCH(ModemSetup, modemSetup);
        QFETCH(QString, accessPointName);
        QFETCH(QString, status);
        QFETCH(bool, bearerConfigured);
        const ModemBench bench(modemSetup);
        const ModemWindow window;
        window.Type("GPRSAccessPoint", accessPointName);
        window.Click("GPRSTest");
        QVERIFY(window.Idle());
        QVERIFY(!modem::ModemPortOpen());
        // The clean-up is sent even in the rows where no bearer was ever set up.
        QVERIFY(bench.EndsWith(BearerClosing));
        QCOMPARE(bench.SentAnyStarting("AT+WIPBR=2,6,"), bearerConfigured);
        QVERIFY(!bench.SentAnyStarting("AT+WIPCREATE"));
        QVERIFY(!bench.server.WaitForClient(0));
        QCOMPARE(window.StatusText(), status);
        QCOMPARE(window.StatusColour(), Red);
    }

    // The commands that close the socket and the bearer after a failed Connect may each wait out
    // their 20 s against a modem that stopped answering; a close asked for meanwhile is told at
    // once and closes the window when they are over, not at a second close.
    void closeDuringTheCleanUpOfAFailedConnectClosesTheWindow() {
        // The locked SIM makes the connect fail, and the silence on +WIPDATA then stalls the first
        // command of the clean-up. Together they hold the clean-up open long enough for the probe
        // to ask for the close in the middle of it.
        const ModemBench bench([](sim::ModemConfig& config) {
            config.sim = sim::SimCard::PinRequired;
            config.silentCommands = {"+WIPDATA"};
        });
        auto* window = new quillset::TMainF(quillset::TStartOptions{});
        // The window deletes itself once it has closed, so the test never deletes it and uses the
        // guarded pointer to see it go.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Modem().ShowModemPage();
        window->show();
        const QPointer<quillset::TMainF> alive(window);
        QString acknowledged;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Acts once only, and not before the first clean-up command has reached the modem; a
            // close during the connect itself would be a different case.
            if (!acknowledged.isEmpty() || !bench.Sent("AT+WIPDATA=2,1,0"))
                return;
            window->windowHandle()->close();
            // Read in the same tick as the close, which is what shows that the operator is told at
            // once.
            acknowledged = window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text();
        });
        probe.start(10);
        // Returns only when the connect and its clean-up are over, with the probe firing
        // meanwhile. From here on the raw pointer is not used again, as the window may be gone.
        window->findChild<QAbstractButton*>(QStringLiteral("GPRSTest"))->click();
        QCOMPARE(acknowledged, QStringLiteral("Status: Closing when the printer has finished..."));
        QVERIFY(bench.EndsWith(BearerClosing));
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), AnswerMs);
        QVERIFY(!modem::ModemPortOpen());
    }

    void unopenablePortEndsTheConnectQuietly() {
        const PreferenceStore store;
        store.Write(QStringLiteral("ModemConnectDevice"), QStringLiteral("/nonexistent/modem"));
        const ModemWindow window;
        window.Click("GPRSTest");
        QVERIFY(window.Idle());
        // Only the beginning is compared, which leaves the wording after the device name open.
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Status: Cannot open /nonexistent/modem")));
    }

    void ftpShowsTheDownloadedFile() {
        // The simulator demands this password, so the download succeeds only if the page really
        // takes it from the preference written below.
        const ModemBench bench([](sim::ModemConfig& config) {
            config.ftpUserName = "Anonymous";
            config.ftpPassword = "s3cret";
        });
        bench.Serve(QStringLiteral("Test1.txt"), QByteArrayLiteral("first line\r\nsecond line\r\n"));
        bench.preferences.Write(QStringLiteral("FtpPassword"), QStringLiteral("s3cret"));
        const MessageLog log;
        const ModemWindow window;
        window.Click("FTP");
        // The message holds the file unchanged, including its carriage returns and the last line
        // end. The log has to exist before the click to catch it.
        QCOMPARE(log.messages, QStringList{QStringLiteral("first line\r\nsecond line\r\n")});
        QVERIFY(window.Idle());
        QVERIFY(!modem::ModemPortOpen());
        // The FTP test closes "4,1", where the connection test closes "2,1".
        QVERIFY(bench.Sent("AT+WIPCLOSE=4,1"));
        QVERIFY(bench.EndsWith(BearerClosing));
    }

    // A modem that stops answering part-way would hold the window for minutes of timeouts: the
    // page's "Close", clicked as an operator would while the test waits, ends it within a second,
    // clean-up included, and the status line says so.
    void closeStopsATestThatWaitsForTheModem() {
        // BearerClosing begins with +WIPBR too, so the silence holds up the clean-up as well as
        // the connect, and the stop has to cut both short.
        ModemBench bench([](sim::ModemConfig& config) { config.silentCommands = {"+WIPBR"}; });
        const ModemWindow window;
        QElapsedTimer clock;
        // Click below does not return while the test waits, so the operator's click has to come
        // from a timer. The clock starts just before it and measures only the time to stop.
        QTimer::singleShot(1000, [&] {
            clock.start();
            QWidget* close = window.Control<QWidget>("Button1");
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        });
        window.Click("GPRSTest");
        // Valid only if the timer fired before Click returned; otherwise the test ended by itself
        // and nothing was stopped.
        QVERIFY(clock.isValid());
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Modem: stopped by the operator"));
        QVERIFY(!window.Control<QWidget>("Button1")->isEnabled());
        QVERIFY(!modem::ModemPortOpen());
        QVERIFY(window.Idle());
    }

    // The first save makes the store owner-only as it creates it; QSettings then replaces it by a
    // file of the same mode, so the passwords are never in a file others may open.
    void preferenceFileIsOwnerOnlyFromItsCreation() {
        const QTemporaryDir folder;
        // The subfolder does not exist yet, so it has to be made along with the file.
        const QString path = folder.filePath(QStringLiteral("Tarvic Ltd/Quillset.conf"));
        // Under this mask a plainly created file would get 0666 & ~022 = 0644, readable by others,
        // so an owner-only mode has to come from the function. The mask belongs to the whole
        // process and is put back before the first check, which could leave the test early.
        const mode_t before = umask(022);
        const bool created = quillset::CreateOwnerOnly(path);
        umask(before);
        QVERIFY(created);
        QCOMPARE(QFileInfo(path).size(), 0);
        // Qt reports the current user's rights beside the owner's; they are masked out so that
        // only the owner, group and other bits are compared.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // A store that is there already is left as its owner made it.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(quillset::CreateOwnerOnly(path));
        QVERIFY(QFile::permissions(path).testFlag(QFile::ReadGroup));
    }

    void preferencesRoundTrip() {
        const PreferenceStore store;
        {
            // The block ends the first window's life before the store is read and a second window
            // is opened.
            ModemWindow window;
            QCOMPARE(window.Text("GPRSConnectDevice"), QString());
            QCOMPARE(window.Control<QLabel>("GPRSConnectDeviceShown")->text(),
                     QStringLiteral("uses /dev/ttyS0"));
            QCOMPARE(window.Control<QLabel>("GPRSFtpDeviceShown")->text(),
                     QStringLiteral("uses /dev/ttyS20"));
            QCOMPARE(window.Text("GPRSAccessPoint"), QStringLiteral("internet"));
            QCOMPARE(window.Text("GPRSUserName"), QStringLiteral("gprs"));
            QCOMPARE(window.Text("GPRSPassword"), QStringLiteral("gprs"));
            QCOMPARE(window.Text("GPRSServer"), QStringLiteral("modemtest.example.com"));
            QCOMPARE(window.Text("GPRSFtpPassword"), QStringLiteral("ftp"));
            for (const char* secret : {"GPRSPassword", "GPRSFtpPassword"})
                QCOMPARE(window.Control<QLineEdit>(secret)->echoMode(), QLineEdit::Password);

            // One device is given as a bare name and one as a full path: the label puts /dev/
            // before the first and leaves the second as it is. The preference keeps the text as
            // typed, as the check after the block shows.
            window.Type("GPRSConnectDevice", QStringLiteral("ttyUSB2"));
            window.Type("GPRSFtpDevice", QStringLiteral("/dev/rfcomm0"));
            QCOMPARE(window.Control<QLabel>("GPRSConnectDeviceShown")->text(),
                     QStringLiteral("uses /dev/ttyUSB2"));
            QCOMPARE(window.Control<QLabel>("GPRSFtpDeviceShown")->text(),
                     QStringLiteral("uses /dev/rfcomm0"));
            window.Type("GPRSAccessPoint", QStringLiteral("web.operator"));
            window.Type("GPRSUserName", QStringLiteral("user"));
            window.Type("GPRSPassword", QStringLiteral("pass"));
            window.Type("GPRSServer", QStringLiteral("test.local"));
            window.Type("GPRSFtpPassword", QStringLiteral("word"));
            window.Close();
        }
        QCOMPARE(store.Read(QStringLiteral("ModemConnectDevice")).toString(), QStringLiteral("ttyUSB2"));
        QCOMPARE(store.Read(QStringLiteral("GprsPassword")).toString(), QStringLiteral("pass"));
        QCOMPARE(QFile::permissions(store.FilePath()) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        // A second window has only the store to take its values from, so this half shows that they
        // are read and not just written.
        const ModemWindow reopened;
        QCOMPARE(reopened.Text("GPRSConnectDevice"), QStringLiteral("ttyUSB2"));
        QCOMPARE(reopened.Text("GPRSFtpDevice"), QStringLiteral("/dev/rfcomm0"));
        QCOMPARE(reopened.Text("GPRSAccessPoint"), QStringLiteral("web.operator"));
        QCOMPARE(reopened.Text("GPRSUserName"), QStringLiteral("user"));
        QCOMPARE(reopened.Text("GPRSPassword"), QStringLiteral("pass"));
        QCOMPARE(reopened.Text("GPRSServer"), QStringLiteral("test.local"));
        QCOMPARE(reopened.Text("GPRSFtpPassword"), QStringLiteral("word"));
    }
};

QTEST_MAIN(ModemPageTest)
#include "ModemPageTest.moc"
