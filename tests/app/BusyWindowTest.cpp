// While the printer works the window keeps painting and its clock keeps running, but nothing
// re-enters a handler: no click, no timer's handler and no close until the operation is over.
#include "WindowFixture.h"
#include "link/Clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the action once, on a timer tick while the window talks to the printer.
class DuringTheExchange : public QObject {
public:
    DuringTheExchange(const quillset::TMainF& window, std::function<void()> action) {
        const QLabel* status = window.findChild<QLabel*>(QStringLiteral("StatusPanel"));
        connect(&timer_, &QTimer::timeout, this, [this, status, action = std::move(action)] {
            ++ticks;
            const bool connected = status->text() == QStringLiteral("Status: Printer connected, working...");
            if (connected && !acted) {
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

// A printer that answers at the pace of a slow line, so an exchange takes a while.
void SlowLine(PrinterConfig& config) {
    config.speed = 9600;
}

} // namespace

class BusyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void windowRepaintsWhileThePrinterWorks() {
        SimulatedWindow demo(Model::RT37, SlowLine);
        QWidget* tabs = demo.window->Tabs();
        PaintCounter counter(tabs);
        int paintsBefore = 0;
        DuringTheExchange during(demo.window->Main(), [&] {
            paintsBefore = counter.paints;
            tabs->update();
        });
        int paintsAfterUpdate = -1;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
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
        DuringTheExchange during(demo.window->Main(), [&] { demo.window->Click("GetSettings"); });
        demo.window->Click("GetSettings");
        QVERIFY(during.acted);
        QCOMPARE(demo.CommandsNamed("ESC Z").size(), std::size_t{1});
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void closeDuringAnExchangeWaitsForItsEnd() {
        const PreferenceStore store;
        quillset::sim::PrinterConfig config = PrinterConfig::ForModel(Model::MVT26);
        SlowLine(config);
        quillset::sim::PrinterSimulator simulator(config);
        QVERIFY(simulator.Start());
        auto* window = new quillset::TMainF({QString::fromStdString(simulator.PortName()), 2});
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->findChild<QComboBox*>(QStringLiteral("Speed"))->setCurrentText(QStringLiteral("9600 Bps"));
        const QPointer<quillset::TMainF> alive(window);
        window->show();
        bool openAfterTheRequest = false;
        bool stillConnected = false;
        DuringTheExchange during(*window, [&] {
            window->close();
            openAfterTheRequest = window->isVisible();
            stillConnected = window->Busy();
        });
        window->findChild<QAbstractButton*>(QStringLiteral("GetSettings"))->click();
        QVERIFY(during.acted);
        QVERIFY(openAfterTheRequest);
        QVERIFY(stillConnected);
        QVERIFY(!alive.isNull());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text(),
                 QStringLiteral("Status: Operation complete!"));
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
        quillset::SleepMs(300);
        QVERIFY(elapsed.elapsed() >= 300);
        QVERIFY(ticks >= 5);
    }
};

QTEST_MAIN(BusyWindowTest)
#include "BusyWindowTest.moc"
