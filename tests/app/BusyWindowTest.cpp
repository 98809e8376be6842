// While the printer works the window keeps painting and its clock keeps running, but nothing
// re-enters a handler: no click, no timer's handler and no close until the operation is over.
#include "WindowFixture.h"
#include "link/Clock.h"

#include <QElapsedTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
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

// A click as the window system delivers one: queued behind whatever the program is doing, as a
// real mouse's is, and not sent to the widget at once as QTest's widget clicks are.
void QueueClick(QWidget* widget, QPoint at) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF local = widget->mapTo(widget->window(), at);
    const QPointF global = widget->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

// A printer that answers at the pace of a slow line, so an exchange takes a while.
void SlowLine(PrinterConfig& config) {
    config.speed = 9600;
}

// The kinds of input an operator can give the window besides a click, each with a visible effect
// on the page of the Beep button: a step of the feed lines, a name in the logo field, the focus
// moved on, a menu opened, the page turned, the traffic view shown, a beep.
enum class Input { Wheel, Drop, TypedKey, InputMethod, TabKey, ContextMenu, PageKeys, Mnemonic, F12, Touch };

void QueueKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
    QWindowSystemInterface::handleKeyEvent(window->windowHandle(), QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, key, modifiers, text);
}

// The input as the window system (or, for a drop, a context menu and an input method, the
// application on its behalf) delivers it, delivered at once.
void Give(Input input, const Window& window) {
    QWidget* main = &window.Main();
    auto* logoFile = window.Control<QLineEdit>("LogoFile");
    const QPoint inLogoFile = logoFile->rect().center();
    switch (input) {
    case Input::Wheel: {
        QWidget* lines = window.Control("FeedLines");
        const QPoint at = lines->rect().center();
        QWindowSystemInterface::handleWheelEvent(main->windowHandle(), lines->mapTo(main, at),
                                                 lines->mapToGlobal(at), QPoint(), QPoint(0, 120));
        break;
    }
    case Input::Drop: {
        QMimeData dropped;
        dropped.setText(QStringLiteral("dropped.png"));
        QDragEnterEvent enter(inLogoFile, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(logoFile, &enter);
        QDropEvent drop(QPointF(inLogoFile), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(logoFile, &drop);
        break;
    }
    case Input::TypedKey:
        QueueKey(main, Qt::Key_X, {}, QStringLiteral("x"));
        break;
    case Input::InputMethod: {
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00e9"));
        QApplication::sendEvent(logoFile, &composed);
        break;
    }
    case Input::TabKey:
        QueueKey(main, Qt::Key_Tab);
        break;
    case Input::ContextMenu: {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, inLogoFile, logoFile->mapToGlobal(inLogoFile));
        QApplication::sendEvent(logoFile, &menu);
        break;
    }
    case Input::PageKeys:
        QueueKey(main, Qt::Key_Tab, Qt::ControlModifier);
        break;
    case Input::Mnemonic:
        QueueKey(main, Qt::Key_N, Qt::AltModifier);
        break;
    case Input::F12:
        QueueKey(main, Qt::Key_F12);
        break;
    case Input::Touch: {
        static QPointingDevice* const screen = QTest::createTouchDevice();
        QWidget* beep = window.Control("Beep");
        const QPoint at = beep->mapTo(main, beep->rect().center());
        QTest::touchEvent(main, screen).press(0, at);
        QTest::touchEvent(main, screen).release(0, at);
        break;
    }
    }
    QWindowSystemInterface::flushWindowSystemEvents();
}

// The data frames the printer has had since it started, and the place of its last beep among them.
struct DataFrames {
    std::size_t count = 0;
    std::size_t lastBeep = 0;
};

DataFrames DataFramesOf(const SimulatedWindow& demo) {
    quillset::test::WaitUntilTheRecordStandsStill(*demo.simulator);
    DataFrames frames;
    for (const quillset::sim::Received& received : demo.simulator->Transcript()) {
        if (received.kind != quillset::sim::FrameKind::Data)
            continue;
        ++frames.count;
        if (received.bytes == std::vector<std::uint8_t>{0x07})
            frames.lastBeep = frames.count;
    }
    return frames;
}

// Well inside the wait for the beep's acknowledgement, and many ticks of the input's timer.
constexpr std::uint32_t BeepHoldMs = 150;

// What the operator sees of the window: an input that got through, the touch aside, changes it.
std::size_t Beeps(const SimulatedWindow& demo) {
    quillset::test::WaitUntilTheRecordStandsStill(*demo.simulator);
    return demo.CommandsNamed("BEL").size();
}

QStringList Seen(const Window& window) {
    QStringList seen{QString::number(window.Value("FeedLines")), window.Text("LogoFile"),
                     window.Tabs()->currentWidget()->objectName(),
                     QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QString::number(QApplication::activePopupWidget() != nullptr)};
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("TrafficWindow") && top->isVisible())
            seen << QStringLiteral("traffic view shown");
    return seen;
}

} // namespace

Q_DECLARE_METATYPE(Input)

class BusyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { feeding_.reset(); }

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

    // Input that comes while the printer works is dropped, never held back to run afterwards: a
    // double click writes the settings once, feeds once, and a tab clicked meanwhile does not
    // turn the page once the operation is over.
    void clicksDuringAnOperationAreDropped_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("speed");
        QTest::newRow("Set Settings") << QByteArray("KVD730SetSettings") << "ESC ^" << 9600;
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
        demo.simulator->ClearTranscript();
        // The button's own page in front, as the operator has it.
        auto* pressed = window.Control(button.constData());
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
        QTest::qWait(300);
        QTRY_VERIFY(!window.Main().Busy());
        QTest::qWait(300);
        QCOMPARE(demo.CommandsNamed(command.toStdString()).size(), std::size_t{1});
        QCOMPARE(window.Tabs()->currentWidget(), pageBefore);
    }

    // Every other kind of input that comes while the printer works is dropped too, and the same
    // input given once the operation is over does what it does: the window takes it again.
    void inputOfEveryKindIsDroppedWhileThePrinterWorks_data() {
        QTest::addColumn<Input>("input");
        QTest::newRow("wheel") << Input::Wheel;
        QTest::newRow("drag and drop") << Input::Drop;
        QTest::newRow("typed key") << Input::TypedKey;
        QTest::newRow("input method") << Input::InputMethod;
        QTest::newRow("tab key") << Input::TabKey;
        QTest::newRow("context menu") << Input::ContextMenu;
        QTest::newRow("Ctrl+Tab") << Input::PageKeys;
        QTest::newRow("a page's letter") << Input::Mnemonic;
        QTest::newRow("F12") << Input::F12;
        QTest::newRow("touch") << Input::Touch;
    }
    void inputOfEveryKindIsDroppedWhileThePrinterWorks() {
        QFETCH(Input, input);
        // One window for every row, its printer read once. The printer holds back its answer to
        // each row's beep, so that the input comes while the window waits for it however fast the
        // machine runs; a first beep finds where the beep falls among a click's data frames.
        SimulatedWindow& demo = FeedingWindow();
        Window& window = *demo.window;
        window.TurnTo("Beep");
        const std::size_t beepFrame = DataFramesOf(demo).count + beepFrameOfAClick_;
        demo.simulator->Update([beepFrame](PrinterConfig& config) {
            config.faults.slowFrame = beepFrame;
            config.faults.slowFrameMs = BeepHoldMs;
        });
        const std::size_t beepsBefore = Beeps(demo);
        window.Main().activateWindow();
        window.Control("LogoFile")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.Control("LogoFile"));
        const QStringList before = Seen(window);
        QStringList during;
        DuringTheExchange exchange(window.Main(), [&] {
            Give(input, window);
            during = Seen(window);
        });
        window.Click("Beep");
        QVERIFY(exchange.acted);
        QTRY_VERIFY(!window.Main().Busy());
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(during, before);
        QCOMPARE(Seen(window), before);
        QCOMPARE(Beeps(demo), beepsBefore + 1);
        QCOMPARE(DataFramesOf(demo).lastBeep, beepFrame);
        demo.simulator->Update([](PrinterConfig& config) { config.faults.slowFrame = 0; });

        Give(input, window);
        QTRY_VERIFY(!window.Main().Busy());
        QVERIFY2(Seen(window) != before || Beeps(demo) == beepsBefore + 2,
                 qPrintable(QStringLiteral("once the operation is over the input does what it does: ") +
                            Seen(window).join(QStringLiteral(", "))));
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("TrafficWindow"))
                top->hide();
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
        QString acknowledged;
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
        probe.stop();
        QVERIFY2(asked, "the progress dialog showed");
        QCOMPARE(acknowledged, QStringLiteral("Status: Closing when the printer has finished..."));
        QVERIFY(openWhileStoring);
        QVERIFY(!alive.isNull());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("StatusPanel"))->text(),
                 QStringLiteral("Status: Image loaded"));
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
        quillset::SleepMs(300);
        QVERIFY(elapsed.elapsed() >= 300);
        QVERIFY(ticks >= 5);
    }

private:
    SimulatedWindow& FeedingWindow() {
        if (!feeding_) {
            feeding_ = std::make_unique<SimulatedWindow>(Model::KVD730,
                                                         [](PrinterConfig& config) { config.speed = 1200; });
            feeding_->window->Click("GetSettings");
            const std::size_t before = DataFramesOf(*feeding_).count;
            feeding_->window->TurnTo("Beep");
            feeding_->window->Click("Beep");
            beepFrameOfAClick_ = DataFramesOf(*feeding_).lastBeep - before;
        }
        return *feeding_;
    }

    std::unique_ptr<SimulatedWindow> feeding_;
    std::size_t beepFrameOfAClick_ = 0;
};

QTEST_MAIN(BusyWindowTest)
#include "BusyWindowTest.moc"
