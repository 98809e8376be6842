// F1 on the feature and option lists: which text the pop-up shows, where, and for how long.
#include "app/FeatureHelp.h"

#include "WindowFixture.h"

#include <QTimer>

namespace {

// The search goes down through every level of the main window's children, so it still finds the
// pop-up once it belongs to one of the lists. It gives null if no child of that name and type
// exists.
quillset::TMyHint* Hint(const Window& window) {
    return window.Main().findChild<quillset::TMyHint*>(QStringLiteral("Hint"));
}

// The row is set first, because the key is meant to act on the current item; row -1 leaves the
// list without one. Only a release is sent, with no press before it, so these tests rely on the
// release being what shows the text.
void PressF1(Window& window, const char* list, int row, Qt::Key key = Qt::Key_F1) {
    QListWidget* items = window.CheckList(list);
    items->setCurrentRow(row);
    QTest::keyRelease(items, key);
}

// A missing pop-up counts as not showing. The text has to match in full, including line breaks and
// double spaces.
bool HintShows(const Window& window, const QString& text) {
    const quillset::TMyHint* hint = Hint(window);
    return hint && hint->isVisible() && hint->text() == text;
}

// Each timer is a child of the pop-up, so the size of this list tells how many hides have been
// scheduled. The pop-up must exist, as the pointer is used unchecked.
QList<QTimer*> HideTimers(const Window& window) {
    return Hint(window)->findChildren<QTimer*>(QStringLiteral("HideTimer"));
}

} // namespace

// Every test creates the store before the window, so the window is destroyed first. PressF1 then
// drives a list, and the other helpers read the result back from the window's object tree.
class FeatureHelpTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. Test mode moves the standard writable locations to
    // separate directories, which keeps the user's own settings out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void f1ExplainsTheSelectedItemOverItsList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::newRow("IrDA Support")
            << "Support" << 4 << "If checked, the printer has Infrared support/hardware.";
        QTest::newRow("last feature")
            << "Support" << 16 << "If checked, the printer has downloadable custom font loaded";
        QTest::newRow("USB A wakeup") << "RT37Setup" << 10
                                      << "If checked, USB wakeup support is turned on for the primary USB "
                                         "controller. This means that if a "
                                         "supported device is connected (currently only some Blackberry "
                                         "handhelds) the printer will sleep "
                                         "to save the battery.";
        QTest::newRow("VBUS off")
            << "RT37Setup" << 11
            << "If checked, the printer's will turn off the 5V VBUS upon switching off. This "
               "will prevent wakeup loops on some devices, but will disable the ability to "
               "turn on the printer from the PDA.";
        QTest::newRow("USB B active")
            << "RT37Setup" << 12 << "If checked, the printer's secondary USB controller is enabled.";
        QTest::newRow("USB B wakeup")
            << "RT37Setup" << 15
            << "If checked, USB wakeup support is turned on. This means that if a supported device is "
               "connected "
               "(currently only some Blackberry handhelds) the printer will sleep to save the battery.";
        // Only the \n here is a line break: the compiler joins the adjacent literals into one
        // string. Wrapping on screen doesn't alter the label's text, so the comparison holds at
        // any width.
        QTest::newRow("protocol autoactive, one line break")
            << "RT37Setup" << 6
            << "If checked, the printer will autoactivate in protocol serial mode.  This means that it does "
               "not has "
               "to be enabled by command and uses protocol based communication.\nThere's no device that is "
               "using "
               "this mode now and enabling it is highly not recomended!!!";
        // Rows count from zero, so SW1 is row 0 and SW10 is row 9.
        QTest::newRow("SW1") << "KVD730Setup" << 0
                             << "If checked, the printer will play sound messages when needed.";
        QTest::newRow("SW10")
            << "KVD730Setup" << 9
            << "If checked, the printer's USB interface is working into slave mode, if not - "
               "into master mode.";
    }
    void f1ExplainsTheSelectedItemOverItsList() {
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(QString, text);
        const PreferenceStore store;
        Window window;
        PressF1(window, qPrintable(list), row);

        // If this fails the test returns at once, so the pointer fetched next can't be null.
        QVERIFY(HintShows(window, text));
        const quillset::TMyHint* hint = Hint(window);
        const QListWidget* items = window.CheckList(qPrintable(list));
        QCOMPARE(hint->parentWidget(), items);
        // The pop-up is a window of its own, placed in screen coordinates, so the list's corner is
        // mapped to the screen too. With a list 300 wide at x 100 and a pop-up 200 wide, x is 100
        // + (300 - 200) / 2 = 150. The top edge sits at half the list's height.
        const QPoint origin = items->mapToGlobal(QPoint(0, 0));
        QVERIFY(hint->width() <= 200);
        QCOMPARE(hint->x(), origin.x() + (items->width() - hint->width()) / 2);
        QCOMPARE(hint->y(), origin.y() + items->height() / 2);
        QVERIFY(hint->windowFlags().testFlag(Qt::FramelessWindowHint));
        const QList<QTimer*> timers = HideTimers(window);
        QCOMPARE(timers.size(), 1);
        QVERIFY(timers.front()->isActive());
        QCOMPARE(timers.front()->interval(), 5000);
    }

    void onlyF1WithASelectionShowsAnything_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::newRow("F2 on Support") << "Support" << 4 << int(Qt::Key_F2);
        QTest::newRow("Enter on RT37Setup") << "RT37Setup" << 2 << int(Qt::Key_Return);
        QTest::newRow("F1 with no selection") << "Support" << -1 << int(Qt::Key_F1);
        QTest::newRow("F1 on KVD730Setup with no selection") << "KVD730Setup" << -1 << int(Qt::Key_F1);
    }
    void onlyF1WithASelectionShowsAnything() {
        QFETCH(QString, list);
        QFETCH(int, row);
        QFETCH(int, key);
        const PreferenceStore store;
        Window window;
        PressF1(window, qPrintable(list), row, static_cast<Qt::Key>(key));
        // The pop-up object exists before anything has been shown, hidden. Checking the timers as
        // well matters because a stray one would later hide a pop-up that it doesn't belong to.
        QVERIFY(!Hint(window)->isVisible());
        QVERIFY(HideTimers(window).isEmpty());
    }

    void longTextIsWrappedWithinTheWidth() {
        const PreferenceStore store;
        Window window;
        PressF1(window, "RT37Setup", 5);
        const quillset::TMyHint* hint = Hint(window);
        QVERIFY(hint->isVisible());
        QVERIFY(hint->width() <= 200);
        // The width limit alone would also hold for text cut off at the edge. A height of at least
        // three lines shows that it was wrapped.
        QVERIFY(hint->height() >= 3 * hint->fontMetrics().height());
    }

    void anyTimerThatFiresHidesWhateverIsShowing() {
        const PreferenceStore store;
        Window window;
        quillset::TMyHint* hint = Hint(window);
        // The delay is read when a pop-up is shown, so changing it between the two presses gives
        // the timers 50 and 5000 milliseconds. The final wait of 2000 is shorter than the second
        // delay, so only the first timer can end it in time.
        hint->HideDelayMs = 50;
        PressF1(window, "Support", 4);
        hint->HideDelayMs = 5000;
        PressF1(window, "Support", 5);
        QVERIFY(HintShows(window, QStringLiteral("If checked, the printer has Bluetooth support/hardware.")));
        // The second F1 adds a timer and leaves the first one running.
        QCOMPARE(HideTimers(window).size(), 2);
        // The first pop-up's timer ends the second one long before its own five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 2000);
    }

    void autoHideOffKeepsThePopUp() {
        const PreferenceStore store;
        Window window;
        Hint(window)->AutoHide = false;
        PressF1(window, "Support", 0);
        QVERIFY(Hint(window)->isVisible());
        QVERIFY(HideTimers(window).isEmpty());
    }
};

QTEST_MAIN(FeatureHelpTest)
#include "FeatureHelpTest.moc"
