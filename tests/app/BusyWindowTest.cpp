// While the printer works the window keeps painting and its clock keeps running, but nothing
// re-enters a handler: no click, no timer's handler and no close until the operation is over.
#include "WindowFixture.h"
#include "link/Clock.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QTabBar>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter works as an event filter on the widget and does not own it. If the counter is
    // destroyed first, Qt drops the filter by itself.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false passes the paint event on, so the widget still draws itself; returning true
    // would count the event and leave the widget unpainted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the action once, on a timer tick while the window talks to the printer.
class DuringTheExchange : public QObject {
public:
    // The timer fires only while an event loop runs, and a click in these tests returns when its
    // operation is over. A tick that finds the connected text therefore comes from the loop the
    // window runs inside its own operation.
    DuringTheExchange(const quillset::TMainF& window, std::function<void()> action) {
        const QLabel* status = window.findChild<QLabel*>(QStringLiteral("StatusPanel"));
        connect(&timer_, &QTimer::timeout, this, [this, status, action = std::move(action)] {
            ++ticks;
            const bool connected = status->text() == QStringLiteral("Status: Printer connected, working...");
            if (connected && !acted) {
                // Set before the action runs: an action that lets the event loop run would
                // otherwise be started again by the next tick.
                acted = true;
                action();
            }
        });
        timer_.start(10);
    }
    int ticks = 0;
    bool acted = false;

private:
    QTimer timer_;
};

// A click as the window system delivers one: queued behind whatever the program is doing, as a
// real mouse's is, and not sent to the widget at once as QTest's widget clicks are.
void QueueClick(QWidget* widget, QPoint at) {
    // The event goes to the top-level window, so the widget's point is given relative to that
    // window and to the screen. windowHandle() is null until the native window exists, so the
    // widget's window has to be shown first.
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), at);
    const QPointF global = widget->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
    // The fourth argument is the buttons still held, none after the release, and the fifth is the
    // button that changed. The press alone would not make a click.
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

// A printer that answers at the pace of a slow line, so an exchange takes a while.
void SlowLine(PrinterConfig& config) {
    // At WireClock's 10 bits per byte, 9600 bps is about 1.04 ms for each byte. The 32-byte reply
    // to ESC Z alone then takes about 33 ms, three ticks of the 10 ms timer in DuringTheExchange.
    config.speed = 9600;
}

} // namespace

// Each test blocks in a click or a pause while a timer acts or watches from inside it. What a
// timer sees goes into local variables that are checked after the call has returned, because a
// failed QVERIFY inside a lambda would leave only the lambda and not the test.
class BusyWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard locations, such as the one for settings, to test directories,
    // so a run leaves the user's own files there alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void windowRepaintsWhileThePrinterWorks() {
        SimulatedWindow demo(Model::RT37, SlowLine);
        QWidget* tabs = demo.window->Tabs();
        PaintCounter counter(tabs);
        int paintsBefore = 0;
        DuringTheExchange during(demo.window->Main(), [&] {
            // Taken just before the update is asked for, so paints from the start of the exchange
            // do not count as the answer to it.
            paintsBefore = counter.paints;
            tabs->update();
        });
        // -1 stands for no paint seen yet. As paintsBefore is never negative, the check at the end
        // fails if the probe saw none.
        int paintsAfterUpdate = -1;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Busy() is part of the condition because a paint that came only after the exchange
            // would prove nothing. The first match is kept.
            if (during.acted && demo.window->Main().Busy() && paintsAfterUpdate < 0 &&
                counter.paints > paintsBefore)
                paintsAfterUpdate = counter.paints;
        });
        probe.start(5);
        demo.window->Click("GetSettings");
        QVERIFY(during.acted);
        QVERIFY2(paintsAfterUpdate > paintsBefore,
                 "an update asked for during the exchange was painted during it");
        QVERIFY(during.ticks > 1);
    }

    void clickDuringAnExchangeIsRefused() {
        SimulatedWindow demo(Model::KVD730, SlowLine);
        // The inner click comes from a timer tick inside the outer one. One ESC Z in the record
        // shows that it started no exchange, and the final status that it left no message of its
        // own behind.
        DuringTheExchange during(demo.window->Main(), [&] { demo.window->Click("GetSettings"); });
        demo.window->Click("GetSettings");
        QVERIFY(during.acted);
        QCOMPARE(demo.CommandsNamed("ESC Z").size(), std::size_t{1});
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    // Input that comes while the printer works is dropped, never held back to run afterwards: a
    // double click writes the settings once, feeds once, and a tab clicked meanwhile does not
    // turn the page once the operation is over.
    void clicksDuringAnOperationAreDropped_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("speed");
        QTest::newRow("Set Settings") << QByteArray("KVD730SetSettings") << "ESC ^" << 9600;
        // At 1200 bps a byte takes about 8.3 ms, eight times as long as at 9600, which gives the
        // 10 ms timer more ticks in which to catch the feed at work.
        QTest::newRow("Feed Forward") << QByteArray("FeedPaper") << "ESC o" << 1200;
        QTest::newRow("Get Information") << QByteArray("GetSettings") << "ESC Z" << 9600;
    }
    void clicksDuringAnOperationAreDropped() {
        QFETCH(QByteArray, button);
        QFETCH(QString, command);
        QFETCH(int, speed);
        SimulatedWindow demo(Model::KVD730, [speed](PrinterConfig& config) {
            config.speed = static_cast<std::uint32_t>(speed);
        });
        Window& window = *demo.window;
        window.Click("GetSettings");
        // The read above is an operation of its own, and its ESC Z would be counted in the Get
        // Information row.
        demo.simulator->ClearTranscript();
        // The button's own page in front, as the operator has it.
        auto* pressed = window.Control(button.constData());
        // Walks up from the button to the tab page that holds it; indexOf gives -1 for anything
        // that is not a page. The queued clicks go by position, so the button has to be visible to
        // be hit.
        for (QWidget* page = pressed->parentWidget(); page; page = page->parentWidget())
            if (window.Tabs()->indexOf(page) >= 0)
                window.Tabs()->setCurrentWidget(page);
        QWidget* const pageBefore = window.Tabs()->currentWidget();
        QTabBar* tabBar = window.Tabs()->tabBar();
        const int otherTab = window.Tabs()->indexOf(window.Control("TabInfo"));
        DuringTheExchange during(window.Main(), [&] {
            QueueClick(pressed, pressed->rect().center());
            QueueClick(pressed, pressed->rect().center());
            QueueClick(tabBar, tabBar->tabRect(otherTab).center());
        });
        QTest::mouseClick(pressed, Qt::LeftButton);
        QVERIFY(during.acted);
        // Clicks that were held back would run only once the event loop is free again, so a check
        // made at once would miss them. The first wait lets them start, the next line lets such an
        // operation finish, and the last wait catches whatever follows it.
        QTest::qWait(300);
        QTRY_VERIFY(!window.Main().Busy());
        QTest::qWait(300);
        QCOMPARE(demo.CommandsNamed(command.toStdString()).size(), std::size_t{1});
        QCOMPARE(window.Tabs()->currentWidget(), pageBefore);
    }

    void closeDuringAnExchangeWaitsForItsEnd() {
        const PreferenceStore store;
        quillset::sim::PrinterConfig config = PrinterConfig::ForModel(Model::MVT26);
        SlowLine(config);
        quillset::sim::PrinterSimulator simulator(config);
        QVERIFY(simulator.Start());
        // Made on the heap with WA_DeleteOnClose, so that the QPointer below turning null is the
        // proof that the window has closed.
        auto* window = new quillset::TMainF({QString::fromStdString(simulator.PortName()), 2});
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->findChild<QComboBox*>(QStringLiteral("Speed"))->setCurrentText(QStringLiteral("9600 Bps"));
        const QPointer<quillset::TMainF> alive(window);
        window->show();
        bool openAfterTheRequest = false;
        bool stillConnected = false;
        QString acknowledged;
        // The three values are taken inside the exchange, right after the close request, because
        // the closing message is replaced by the operation's result later.
        DuringTheExchange during(*window, [&] {
            window->close();
            openAfterTheRequest = window->isVisible();
            stillConnected = window->Busy();
            acknowledged = window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text();
        });
        window->findChild<QAbstractButton*>(QStringLiteral("GetSettings"))->click();
        QVERIFY(during.acted);
        QVERIFY(openAfterTheRequest);
        QVERIFY(stillConnected);
        QCOMPARE(acknowledged, QStringLiteral("Status: Closing when the printer has finished..."));
        // The window must outlive the click that runs the exchange, or its handler would return
        // into a deleted object. The deletion comes later, from the event loop.
        QVERIFY(!alive.isNull());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text(),
                 QStringLiteral("Status: Operation complete!"));
        QTRY_VERIFY(alive.isNull());
    }

    // The window manager's close (the title bar's X, Alt+F4) while the progress dialog shows,
    // to the window or to the dialog: the store goes on to its end, the status line says that
    // the window closes then, and it does.
    void closeWhileTheProgressDialogShows_data() {
        QTest::addColumn<bool>("toTheDialog");
        QTest::newRow("the window's close") << false;
        QTest::newRow("the dialog's close") << true;
    }
    void closeWhileTheProgressDialogShows() {
        QFETCH(bool, toTheDialog);
        const PreferenceStore store;
        const QTemporaryDir folder;
        const QString logo = folder.filePath(QStringLiteral("logo.png"));
        // At one bit per dot this picture is 576 / 8 x 60 = 4320 bytes, about 4.5 seconds at 9600
        // bps, so the store lasts long enough for its progress dialog to be seen.
        QImage picture(576, 60, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QVERIFY(picture.save(logo));
        PrinterConfig config = PrinterConfig::ForModel(Model::KVD730);
        SlowLine(config);
        quillset::sim::PrinterSimulator simulator(config);
        QVERIFY(simulator.Start());
        auto* window = new quillset::TMainF({QString::fromStdString(simulator.PortName()), 3});
        window->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<quillset::TMainF> alive(window);
        window->findChild<QComboBox*>(QStringLiteral("Speed"))->setCurrentText(QStringLiteral("9600 Bps"));
        window->show();
        window->findChild<QAbstractButton*>(QStringLiteral("GetSettings"))->click();
        window->findChild<QLineEdit*>(QStringLiteral("LogoFile"))->setText(logo);

        bool asked = false;
        QString acknowledged;
        bool openWhileStoring = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("OperationProgress"));
            if (!dialog || !dialog->isVisible())
                return;
            // The first tick that finds the dialog only asks for the close. The ticks after it, 50
            // ms apart, read what came of it, and the last reading before the dialog goes is the
            // one checked.
            if (!asked) {
                asked = true;
                QWindowSystemInterface::handleCloseEvent(toTheDialog ? dialog->windowHandle()
                                                                     : window->windowHandle());
                return;
            }
            acknowledged = window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text();
            openWhileStoring = window->isVisible() && dialog->isVisible();
        });
        probe.start(50);
        window->findChild<QAbstractButton*>(QStringLiteral("LogoLoad"))->click();
        // The probe's handler uses the window, which is deleted during the wait at the end, so it
        // has to stop before that.
        probe.stop();
        QVERIFY2(asked, "the progress dialog showed");
        QCOMPARE(acknowledged, QStringLiteral("Status: Closing when the printer has finished..."));
        QVERIFY(openWhileStoring);
        QVERIFY(!alive.isNull());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text(),
                 QStringLiteral("Status: Image loaded"));
        // All 60 rows of the picture have reached the printer, so the close request did not cut
        // the store short.
        QCOMPARE(int(simulator.Config().peripherals.logo.rows), 60);
        QTRY_VERIFY(alive.isNull());
    }

    void pausesPassTheirTimeWhileTheWindowRuns() {
        const PreferenceStore store;
        const Window window;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QElapsedTimer elapsed;
        elapsed.start();
        // A sleep that blocked the thread would leave ticks at 0. With the event loop running, 300
        // ms has room for about 15 ticks of 20 ms, and asking for 5 allows for a busy machine.
        quillset::SleepMs(300);
        QVERIFY(elapsed.elapsed() >= 300);
        QVERIFY(ticks >= 5);
    }
};

// QTEST_MAIN supplies main() with a QApplication. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(BusyWindowTest)
#include "BusyWindowTest.moc"
