// The window as it opens and closes: pages, controls, preferences, the status line and the
// connection that every page runs through.
#include "WindowFixture.h"
#include "app/Controls.h"
#include "link/Enumerate.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>

using quillset::sim::Model;

// Qt Test runs the private slots in order of declaration, and a slot ending in _data fills the
// table for the test it is named after, which then runs once per row. Where a test has a store and
// a window, the store is declared first: locals die in reverse order, so the window goes while its
// store still stands. The MessageLog also comes ahead of the window where messages raised during
// construction matter.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Test mode points QStandardPaths at separate test locations,
    // so the tests stay away from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void opensOnTheGeneralPageWithEveryOtherTabHidden() {
        const PreferenceStore store;
        const Window window;
        QCOMPARE(window.Main().windowTitle(), QStringLiteral("Tarvic Printer Configuration Utility 1.46"));
        QCOMPARE(window.Main().size(), QSize(613, 532));
        // Equal minimum and maximum sizes are what makes the window fixed: the user cannot resize
        // it.
        QCOMPARE(window.Main().minimumSize(), window.Main().maximumSize());
        // The two lists run in parallel, by tab position. Both setup pages carry the caption
        // Setup, so only the object name tells them apart.
        const QStringList pages{"TabInfo",      "TabSetupKVD730", "TabSetupRT37", "TabMSR", "TabBarcode",
                                "TabSmartCard", "TabMifare",      "TabModem",     "TabMisc"};
        const QStringList captions{"General",   "Setup",  "Setup", "Magnetic Card", "Barcode",
                                   "SmartCard", "Mifare", "Modem", "Misc"};
        // A failed QCOMPARE returns from the test, so a wrong count ends it here and the loop
        // below cannot index past either list.
        QCOMPARE(window.Tabs()->count(), pages.size());
        for (int index = 0; index < pages.size(); ++index) {
            QCOMPARE(window.Tabs()->widget(index)->objectName(), pages[index]);
            QCOMPARE(window.Tabs()->tabText(index), captions[index]);
        }
        // The tabs counted above exist from the start; hiding them is separate from creating them,
        // which is why the count and this list differ.
        QCOMPARE(window.VisibleTabs(), QStringList{"TabInfo"});
        QCOMPARE(window.Tabs()->currentWidget()->objectName(), QStringLiteral("TabInfo"));
        QVERIFY(!window.Shown("PInfo"));
    }

    void firstStartSelectsRT37At115200AndNoMissingPort() {
        const PreferenceStore store;
        const MessageLog log;
        const Window window;
        QCOMPARE(window.List("Printer")->currentText(), QStringLiteral("RT-37"));
        QCOMPARE(window.List("Speed")->currentText(), QStringLiteral("115200 Bps"));
        // MatchFixedString ignores case. Where the machine lists a COM1 nothing is asked of the
        // selection; where it does not, no port may be selected.
        if (window.List("Com")->findText(QStringLiteral("COM1"), Qt::MatchFixedString) < 0)
            QCOMPARE(window.List("Com")->currentIndex(), -1);
        // A start without stored values is an ordinary start, so it must not raise a message, not
        // even about the port.
        QVERIFY(log.messages.isEmpty());
    }

    void portListIsTheMachinesPorts() {
        const PreferenceStore store;
        const Window window;
        QStringList expected;
        // The expectation comes from the same enumeration on the same machine, so the test also
        // holds with no ports, when both lists are empty. The order counts too.
        for (const std::string& port : quillset::ListSerialPorts())
            expected << QString::fromStdString(port);
        QStringList shown;
        for (int index = 0; index < window.List("Com")->count(); ++index)
            shown << window.List("Com")->itemText(index);
        QCOMPARE(shown, expected);
    }

    void preferencesSelectPrinterAndSpeed_data() {
        // QVariant columns let a row store a value of the wrong type, or, with an invalid
        // QVariant, store nothing.
        QTest::addColumn<QVariant>("printer");
        QTest::addColumn<QVariant>("speed");
        QTest::addColumn<int>("printerIndex");
        QTest::addColumn<int>("speedIndex");
        QTest::newRow("RT-21 at 57600") << QVariant("RT-21") << QVariant(57600) << 0 << 6;
        QTest::newRow("MVT-26 at 1200") << QVariant("MVT-26") << QVariant(1200) << 2 << 0;
        QTest::newRow("KVD-730 at 38400") << QVariant("KVD-730") << QVariant(38400) << 3 << 5;
        // A number the Speed list does not hold falls back to index 7, 115200 Bps, while the
        // printer in the same row is still honoured. The word in the next row ends at the same
        // index.
        QTest::newRow("speed outside the list") << QVariant("RT-37") << QVariant(14400) << 1 << 7;
        QTest::newRow("speed stored as a word") << QVariant("RT-21") << QVariant("fast") << 0 << 7;
        // A text that is not one of the known names selects index 3, not the first-start choice at
        // index 1. The comparison is case-sensitive, so rt-21 in the next row counts as unknown
        // too and gives 3 instead of 0.
        QTest::newRow("model not written by the program") << QVariant("KVD-630") << QVariant(9600) << 3 << 3;
        QTest::newRow("name in other letters") << QVariant("rt-21") << QVariant(9600) << 3 << 3;
        // A list is not a text, so the printer is treated as if it were missing and gives index 1.
        // The speed is judged on its own: 4800 still selects index 2.
        QTest::newRow("printer stored as a list")
            << QVariant(QStringList{"RT-21", "RT-37"}) << QVariant(4800) << 1 << 2;
        QTest::newRow("values missing") << QVariant() << QVariant() << 1 << 7;
    }
    void preferencesSelectPrinterAndSpeed() {
        QFETCH(QVariant, printer);
        QFETCH(QVariant, speed);
        QFETCH(int, printerIndex);
        QFETCH(int, speedIndex);
        const PreferenceStore store;
        // An invalid value leaves the key out of the store altogether, which is a different case
        // from a key with an empty value.
        if (printer.isValid())
            store.Write(QStringLiteral("Printer"), printer);
        if (speed.isValid())
            store.Write(QStringLiteral("Speed"), speed);
        const MessageLog log;
        const Window window;
        QCOMPARE(window.List("Printer")->currentIndex(), printerIndex);
        QCOMPARE(window.List("Speed")->currentIndex(), speedIndex);
        QVERIFY(log.messages.isEmpty());
    }

    void portPreferenceSelectsThePortIgnoringCase() {
        const std::vector<std::string> ports = quillset::ListSerialPorts();
        // Without a port there is nothing to select; QSKIP ends the test as skipped, and the call
        // to back() below would be undefined on an empty vector.
        if (ports.empty())
            QSKIP("this machine has no serial port to select");
        const QString port = QString::fromStdString(ports.back());
        const PreferenceStore store;
        // The name is stored in capitals, so ttyS0 becomes TTYS0. The match has to ignore case,
        // and the list has to go on showing the system's own spelling.
        store.Write(QStringLiteral("SerialPort"), port.toUpper());
        const Window window;
        QCOMPARE(window.List("Com")->currentText(), port);
    }

    void portPreferenceNotInTheListSelectsNone() {
        const PreferenceStore store;
        store.Write(QStringLiteral("SerialPort"), QStringLiteral("ttyNOSUCHPORT"));
        const Window window;
        // An unknown port leaves the selection empty instead of falling back to another entry,
        // unlike the printer and the speed, which have fallbacks.
        QCOMPARE(window.List("Com")->currentIndex(), -1);
    }

    void unreadableStoreShowsTheLoadFailureAndTheWindowStillOpens() {
        const PreferenceStore store;
        // QFile creates the file but not the folders above it, so the path must exist before the
        // open.
        QDir().mkpath(QFileInfo(store.FilePath()).path());
        QFile file(store.FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The section header lacks its closing bracket, which makes the file malformed. The
        // Printer line after it would give index 0 if it were taken, so the index checked below
        // also shows that no half-read value is used.
        file.write("[General\nPrinter=RT-21\n");
        file.close();
        const MessageLog log;
        const Window window;
        QCOMPARE(log.messages, QStringList{"Failed loading preferences!"});
        // A failed load ends at index 3, as an unknown name does; a store that merely lacks the
        // value gives index 1.
        QCOMPARE(window.List("Printer")->currentIndex(), 3);
        QVERIFY(window.Main().isVisible());
    }

    void storeThatCannotBeOpenedIsSkippedSilently() {
        // A folder under a plain file can be created by nobody, the superuser included.
        QTemporaryDir folder;
        QFile blocker(folder.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The store's folder is set through a static function, with no PreferenceStore object in
        // this test, so that it can lie beneath the plain file made above.
        PreferenceStore::UseFolder(blocker.fileName() + QStringLiteral("/config"));
        const MessageLog log;
        Window window;
        // The printer choice is the same as for the unreadable store, but here no message may
        // appear.
        QCOMPARE(window.List("Printer")->currentIndex(), 3);
        QCOMPARE(window.List("Speed")->currentIndex(), 7);
        QCOMPARE(window.List("Com")->currentIndex(), -1);
        // Closing is the moment the choices are written, so it must come before the log is
        // checked: the write has to fail as quietly as the read.
        window.Close();
        QVERIFY(log.messages.isEmpty());
    }

    void closingWritesTheChoicesAndAnEmptyPortWhenNoneIsSelected() {
        const PreferenceStore store;
        const MessageLog log;
        Window window;
        window.List("Printer")->setCurrentIndex(0);
        window.List("Speed")->setCurrentIndex(6);
        window.List("Com")->setCurrentIndex(-1);
        window.Close();
        QCOMPARE(store.Read(QStringLiteral("Printer")).toString(), QStringLiteral("RT-21"));
        // A missing key and an empty value both read as an empty string. Only isValid shows that
        // the key was really written, so the next line alone would not prove it.
        QVERIFY(store.Read(QStringLiteral("SerialPort")).isValid());
        QCOMPARE(store.Read(QStringLiteral("SerialPort")).toString(), QString());
        // The store holds the speed itself, not the list position: index 6 is written as 57600.
        QCOMPARE(store.Read(QStringLiteral("Speed")).toInt(), 57600);
        QVERIFY(log.messages.isEmpty());
    }

    void closingWritesTheKvdFamilyAsKvd730AndReadsItBack() {
        const PreferenceStore store;
        {
            // The inner scope destroys the first window before the second opens, so the second can
            // know the choices only from the store.
            Window window;
            window.List("Printer")->setCurrentIndex(3);
            window.List("Speed")->setCurrentIndex(0);
            window.Close();
        }
        QCOMPARE(store.Read(QStringLiteral("Printer")).toString(), QStringLiteral("KVD-730"));
        const Window reopened;
        QCOMPARE(reopened.List("Printer")->currentIndex(), 3);
        QCOMPARE(reopened.List("Speed")->currentIndex(), 0);
    }

    void demonstrationPutsTheSimulatorFirstAndLeavesThePreferences() {
        SimulatedWindow demo(Model::RT21);
        // The simulator's port stands at index 0 and is selected, whatever real ports the machine
        // has.
        QCOMPARE(demo.window->List("Com")->currentIndex(), 0);
        QCOMPARE(demo.window->List("Com")->currentText(), QString::fromStdString(demo.simulator->PortName()));
        QCOMPARE(demo.window->List("Printer")->currentIndex(), 0);
        demo.window->Close();
        // Closing a window normally writes the printer, port and speed. In a demonstration it must
        // not even create the store's file.
        QVERIFY(!demo.preferences.Exists());
        // QtProject.conf is the file in which Qt keeps the file dialog's history, apart from the
        // program's own preferences, so it needs its own check.
        QVERIFY2(!demo.preferences.Holds(QStringLiteral("QtProject.conf")), "the file dialog's history");
        // The store is where it was for whatever runs next.
        demo.preferences.Write(QStringLiteral("Printer"), QStringLiteral("RT-21"));
        QVERIFY(demo.preferences.Exists());
    }

    // Outside a demonstration the file dialog keeps its history where Qt keeps it.
    void closingTheWindowLetsTheFileDialogKeepItsHistory() {
        const PreferenceStore store;
        Window window;
        window.Close();
        QVERIFY(store.Holds(QStringLiteral("QtProject.conf")));
    }

    void statusLineTakesTheColourOfItsKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("success") << 0 << Green;
        QTest::newRow("warning") << 1 << Yellow;
        QTest::newRow("working") << 2 << Navy;
        QTest::newRow("error") << 3 << Red;
        // The value 5 matches none of the kinds above. The text must still change, while the
        // colour stays at the yellow set by the warning shown first.
        QTest::newRow("unknown kind keeps the colour") << 5 << Yellow;
    }
    void statusLineTakesTheColourOfItsKind() {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        const PreferenceStore store;
        Window window;
        // A warning goes first so that the line has a known colour and text before the status
        // under test replaces them.
        window.Main().ShowStatus(QStringLiteral("before"), quillset::StatusKind::Warning);
        window.Main().ShowStatus(QStringLiteral("Some news"), static_cast<quillset::StatusKind>(kind));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Some news"));
        QCOMPARE(window.StatusColour(), colour);
        const auto* panel = window.Control<QLabel>("StatusPanel");
        QVERIFY(panel->font().bold());
        // Yellow took white text once: no one could read it.
        const double contrast = quillset::Contrast(panel->palette().color(QPalette::WindowText), colour);
        // 4.5 to 1 is the minimum contrast WCAG asks for normal text at level AA. The ratio is
        // taken between the label's text colour and the status colour behind it, so each row
        // checks its own pair.
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // A message longer than the line ends in an ellipsis, and its tip holds the whole of it.
    void aLongStatusEndsInAnEllipsisWithTheWholeInItsTip() {
        const PreferenceStore store;
        Window window;
        const QString message = QStringLiteral(
            "Wrong family: the printer identifies as KVD-730, of family 3 (KVD-630 / KVD-730 / "
            "RT-48/ZR-4400), not 1 (RT-37), and the rest of a long story");
        window.Main().ShowStatus(message, quillset::StatusKind::Error);
        auto* panel = window.Control<quillset::TStatusLabel>("StatusPanel");
        // The label's text stays complete even when the line is shortened: eliding affects only
        // what is drawn, so code that reads the text back gets the whole message.
        QCOMPARE(panel->text(), QStringLiteral("Status: ") + message);
        QVERIFY(panel->Elided());
        // The text runs to the end of the line, not to a fixed width short of it.
        QVERIFY(panel->geometry().right() >= window.Main().width() - 8);
        // The event is sent directly instead of hovering and waiting for Qt's delay. sendEvent
        // delivers at once and does not take ownership, so the event can live on the stack.
        QHelpEvent tip(QEvent::ToolTip, panel->rect().center(), panel->mapToGlobal(panel->rect().center()));
        QApplication::sendEvent(panel, &tip);
        // QTRY_COMPARE keeps processing events and retries until the tip shows or the time runs
        // out.
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Status: ") + message);
        // A short message afterwards must clear the elided state, or it would outlast the text
        // that caused it.
        window.Main().ShowStatus(QStringLiteral("Operation complete!"), quillset::StatusKind::Success);
        QVERIFY(!panel->Elided());
    }

    void windowHasTheProgramsIcon() {
        const PreferenceStore store;
        const Window window;
        const QIcon icon = window.Main().windowIcon();
        QVERIFY(!icon.isNull());
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void aboutTellsTheVersionTheQtAndTheLicence() {
        const PreferenceStore store;
        const MessageLog log;
        const Window window;
        window.Click("About");
        // The count is checked before front(), which must not be called on an empty list.
        QCOMPARE(log.messages.size(), 1);
        const QString about = log.messages.front();
        // The version macro must expand to a string literal, since it is joined to the text before
        // it. qVersion() reports the Qt library loaded at run time, which is what the line about
        // running on Qt has to name.
        for (const QString& part :
             {QStringLiteral("Quillset " QUILLSET_TEST_VERSION),
              QStringLiteral("Runs on Qt %1").arg(QString::fromLatin1(qVersion())),
              QStringLiteral("All rights reserved"), QStringLiteral("GNU Lesser General Public License")})
            QVERIFY2(about.contains(part), qPrintable(part));
    }

    // The tip names the ports of this system, not a COM1 it does not have.
    void portListTipNamesThisSystemsPorts() {
        const PreferenceStore store;
        const Window window;
        QVERIFY(!window.Control("Com")->toolTip().contains(QStringLiteral("COM1")));
        QVERIFY(window.Control("Com")->toolTip().contains(QStringLiteral("ttyUSB0")));
    }

    // Shown only: the print speed is read, never written.
    void printSpeedIsShownOnly() {
        const PreferenceStore store;
        const Window window;
        // isEnabledTo looks only at the widgets below the given ancestor. A disabled or hidden
        // setup page therefore cannot make this pass; the list must be disabled in itself.
        QVERIFY(!window.List("KVD730PrintSpeed")->isEnabledTo(window.Control("TabSetupKVD730")));
    }

    void statusLineSaysWhereToBeginAtStart() {
        const PreferenceStore store;
        const Window window;
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Choose the printer, its port and speed, then Get Information."));
    }

    // Get Information is not offered without a port; a button of another page, shown by an
    // earlier Get Information, says why it fails.
    void withoutAPortGetInformationIsNotOfferedAndOtherButtonsSayWhy() {
        SimulatedWindow demo(quillset::sim::Model::KVD730);
        Window& window = *demo.window;
        // Get Information has to succeed while the port is still selected: it reveals the page
        // with the Beep button that is clicked later.
        window.Click("GetSettings");
        window.List("Com")->setCurrentIndex(-1);
        QVERIFY(!window.Control("GetSettings")->isEnabled());
        window.Click("Beep");
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Printer connection failed! No serial port is selected."));
        QCOMPARE(window.StatusColour(), Red);
        // The tip holds the reason alone, without the prefix the status line puts before it.
        QCOMPARE(window.StatusTip(), QStringLiteral("No serial port is selected."));
        // Selecting an entry is enough to offer Get Information again. No connection is tried, so
        // the added port need not exist.
        window.List("Com")->addItem(QStringLiteral("ttyS7"));
        window.List("Com")->setCurrentIndex(window.List("Com")->count() - 1);
        QVERIFY(window.Control("GetSettings")->isEnabled());
    }

    // A port that appears after the window opened (an adapter plugged in, a Bluetooth port bound)
    // is there the next time the list is opened, and the port chosen stays chosen.
    void thePortListIsReadAgainWhenOpened() {
        const PreferenceStore store;
        QStringList ports{QStringLiteral("ttyS0")};
        // The hook captures the list by reference, so each later assignment to ports is what the
        // next reading sees. For the same reason the hook must be taken out before ports goes out
        // of scope.
        const quillset::PortListHook previous = quillset::SetPortListHook([&ports] {
            std::vector<std::string> names;
            for (const QString& port : ports)
                names.push_back(port.toStdString());
            return names;
        });
        {
            Window window;
            QComboBox* com = window.List("Com");
            QCOMPARE(Items(com), QStringList{"ttyS0"});
            com->setCurrentIndex(0);
            ports =
                QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("rfcomm0")};
            // A real click opens the list and so triggers the new reading; the popup is then
            // closed to leave the box ready for the next step.
            QTest::mouseClick(com, Qt::LeftButton);
            com->hidePopup();
            // The extra parentheses are needed because the preprocessor splits macro arguments at
            // commas inside braces.
            QCOMPARE(Items(com), (QStringList{"ttyS0", "ttyUSB0", "rfcomm0"}));
            QCOMPARE(com->currentText(), QStringLiteral("ttyS0"));
            // The chosen ttyS0 disappears here. The selection must become empty and not slide to
            // ttyUSB0, which now holds its old position, or the next operation would go to a port
            // the user did not choose.
            ports = QStringList{QStringLiteral("ttyUSB0")};
            // F4 is the keyboard's way to open a combo box, so the list must be read again on this
            // path as well as on a mouse click.
            QTest::keyClick(com, Qt::Key_F4);
            com->hidePopup();
            QCOMPARE(Items(com), QStringList{"ttyUSB0"});
            QCOMPARE(com->currentIndex(), -1);
            QVERIFY(!window.Control("GetSettings")->isEnabled());
        }
        // The window is gone by now, and putting the previous hook back returns later tests to the
        // enumeration they had.
        quillset::SetPortListHook(previous);
    }

    void connectionToAMissingPortNamesTheReason() {
        const PreferenceStore store;
        // The port comes in through the start options because a stored name that is not in the
        // list would select nothing, and the failure would then be about a missing selection, not
        // a missing port.
        const Window window(quillset::TStartOptions{QStringLiteral("ttyNOSUCHPORT"), 3});
        window.Click("GetSettings");
        QCOMPARE(
            window.StatusText(),
            QStringLiteral(
                "Status: Printer connection failed! Cannot open ttyNOSUCHPORT: the port does not exist"));
        QCOMPARE(window.StatusTip(), QStringLiteral("Cannot open ttyNOSUCHPORT: the port does not exist"));
    }

    void connectionToASilentPrinterFailsAndClosesThePort() {
        // An RT-21 handshake on a KVD-730 in the link protocol gets no identification.
        SimulatedWindow demo(Model::KVD730);
        // Index 0 is the RT-21, while the simulator plays a KVD-730.
        demo.window->List("Printer")->setCurrentIndex(0);
        demo.window->Click("GetSettings");
        // The simulator's port is a pseudo-terminal whose number changes from run to run, so the
        // text is checked by its beginning and its end, leaving the number out.
        QVERIFY2(demo.window->StatusText().startsWith("Status: Printer connection failed! pts/"),
                 qPrintable(demo.window->StatusText()));
        QVERIFY2(demo.window->StatusText().endsWith(
                     ": no answer from the printer (check the family, the speed, the "
                     "cable and that it is switched on)"),
                 qPrintable(demo.window->StatusText()));
        QCOMPARE(demo.window->StatusColour(), Red);
        QVERIFY(demo.window->StatusText().endsWith(demo.window->StatusTip()));
        QCOMPARE(demo.window->VisibleTabs(), QStringList{"TabInfo"});
        QVERIFY(!demo.window->Shown("PInfo"));
        // A failed connection must release the busy state too, or the window would stay blocked
        // for the next operation.
        QVERIFY(!demo.window->Main().Busy());
    }

    // Every operation ends on a final status: "Operation complete!" once everything happened, and
    // the first thing that did not, in red, otherwise; never the working text.
    void everyPrinterOperationEndsOnItsOutcome() {
        SimulatedWindow demo(Model::MVT26);
        QStringList seen;
        const bool reached = demo.window->Main().WithPrinter(
            QStringLiteral("a test"), [&](quillset::TDPrinter& printer, quillset::Outcome& outcome) {
                // The callback runs inside WithPrinter, before it returns, so this records the
                // status in the middle of the work; the final status replaces it only afterwards.
                seen << demo.window->StatusText();
                outcome.Command("the beep", [&] { return printer.Send(std::array<std::uint8_t, 1>{0x07}); });
            });
        QVERIFY(reached);
        QCOMPARE(seen, QStringList{"Status: Printer connected, working..."});
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(demo.window->StatusColour(), Green);
        demo.window->Main().WithPrinter(
            QStringLiteral("a test"), [](quillset::TDPrinter& printer, quillset::Outcome& outcome) {
                // The connection succeeds here and the command fails. The name given to Command
                // turns up in the status: "the erase" becomes "did not take the erase", followed
                // by the reason.
                outcome.Command("the erase", [&] { return printer.LoadLogoFile(); });
            });
        QCOMPARE(
            demo.window->StatusText(),
            QStringLiteral("Status: The printer did not take the erase: this printer does not offer it"));
        QCOMPARE(demo.window->StatusColour(), Red);
    }

    void supportFeaturesCanBeSeenButNotToggled() {
        const PreferenceStore store;
        const Window window;
        QListWidget* support = window.CheckList("Support");
        QCOMPARE(support->count(), 17);
        for (int row = 0; row < support->count(); ++row) {
            QVERIFY(!support->item(row)->flags().testFlag(Qt::ItemIsUserCheckable));
            QVERIFY(support->item(row)->flags().testFlag(Qt::ItemIsSelectable));
        }
        // The click is aimed 8 pixels from the row's left edge at half its height, where the check
        // box is drawn; a click on the caption would prove nothing. visualItemRect gives viewport
        // coordinates, so the click goes to the viewport and not to the list itself.
        const QRect box = support->visualItemRect(support->item(4));
        QTest::mouseClick(support->viewport(), Qt::LeftButton, {},
                          box.topLeft() + QPoint(8, box.height() / 2));
        QCOMPARE(support->item(4)->checkState(), Qt::Unchecked);
    }

    void listsHoldTheirItemsAndStartingChoice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("first");
        // With an empty store the Printer and Speed lists start at 1 and 7, the RT-37 and 115200
        // Bps. A current index of -1 in the rows below means that nothing is selected.
        QTest::newRow("Printer") << "Printer" << 4 << 1 << "RT-21";
        QTest::newRow("Speed") << "Speed" << 8 << 7 << "1200 Bps";
        QTest::newRow("RT37Intensity") << "RT37Intensity" << 6 << -1 << "70%";
        QTest::newRow("RT37SerialSpeed") << "RT37SerialSpeed" << 8 << -1 << "1200 bps";
        QTest::newRow("RT37BarcodeType") << "RT37BarcodeType" << 4 << -1 << "Symbol Engines";
        QTest::newRow("RT37Predefined") << "RT37Predefined" << 6 << -1 << "Default";
        QTest::newRow("KVD730Intensity") << "KVD730Intensity" << 7 << -1 << "60%";
        QTest::newRow("KVD730SerialSpeed") << "KVD730SerialSpeed" << 8 << -1 << "1200 bps";
        QTest::newRow("KVD730Codepage") << "KVD730Codepage" << 20 << -1 << "English (437)";
        QTest::newRow("KVD730Country") << "KVD730Country" << 14 << -1 << "U.S.A.";
        QTest::newRow("KVD730PrintSpeed") << "KVD730PrintSpeed" << 4 << -1 << "60 mm/s (2.4 inch/s)";
        QTest::newRow("KVD730WFNetworkMode") << "KVD730WFNetworkMode" << 2 << 0 << "BSS";
        QTest::newRow("KVD730WFSecurity") << "KVD730WFSecurity" << 6 << 0 << "No security";
        QTest::newRow("PrintBarType") << "PrintBarType" << 13 << 0 << "UPC-A";
        QTest::newRow("SCSlot") << "SCSlot" << 2 << 0 << "Main Slot";
    }
    void listsHoldTheirItemsAndStartingChoice() {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(QString, first);
        const PreferenceStore store;
        const Window window;
        const QComboBox* list = window.List(qPrintable(name));
        QCOMPARE(list->count(), count);
        QCOMPARE(list->currentIndex(), current);
        QCOMPARE(list->itemText(0), first);
    }

    void spinEditsHoldTheirRangeAndStartingValue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        // QSpinBox forces typed and set values into its range, so these limits also bound what the
        // rest of the program can read from the control.
        QTest::newRow("KVD730AutoOffTime") << "KVD730AutoOffTime" << 0 << 60 << 10;
        QTest::newRow("KVD730Linespace") << "KVD730Linespace" << 0 << 255 << 34;
        QTest::newRow("RT37AutoOffTime") << "RT37AutoOffTime" << 0 << 65000 << 0;
        QTest::newRow("RT37AutoOffUSB") << "RT37AutoOffUSB" << 0 << 65000 << 0;
        QTest::newRow("KVD730WFPort") << "KVD730WFPort" << 1 << 65535 << 10000;
        QTest::newRow("KVD730WFIBSSChannel") << "KVD730WFIBSSChannel" << 1 << 12 << 1;
        QTest::newRow("KVD730WFKeyIndex") << "KVD730WFKeyIndex" << 1 << 4 << 1;
        QTest::newRow("KVD730LANPort") << "KVD730LANPort" << 1 << 65535 << 10000;
        QTest::newRow("FeedLines") << "FeedLines" << 1 << 255 << 200;
    }
    void spinEditsHoldTheirRangeAndStartingValue() {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        const PreferenceStore store;
        const Window window;
        const auto* spin = window.Control<QSpinBox>(qPrintable(name));
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->value(), value);
    }

    void nonVisualPartsAreReady() {
        const PreferenceStore store;
        const Window window;
        const auto* menu = window.Control<QMenu>("LogoMenu");
        QStringList captions;
        for (const QAction* action : menu->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList{"Normal 203x203 DPI", "Double Width 101x203 DPI",
                                        "Double Height 203x101 DPI", "Doubled 101x101 DPI"}));
        const auto* timer = window.Control<QTimer>("GPRSTimer");
        QCOMPARE(timer->interval(), 100);
        // The interval is set in advance but the timer must not run yet; an active one would fire
        // every 100 ms from the moment the window opens.
        QVERIFY(!timer->isActive());
        QCOMPARE(window.Control<QFileDialog>("OpenD")->fileMode(), QFileDialog::ExistingFile);
    }

    void controlsHiddenOrDisabledAtStart() {
        const PreferenceStore store;
        const Window window;
        // These controls exist and can be found by name; they are only not shown. The name doubles
        // as the failure message, so a failing loop tells which control it was.
        for (const char* name :
             {"PrintBarSizeLabel", "PrintBarSize", "LogoErase", "URLed", "URGetInfo", "URInfo"})
            QVERIFY2(!window.Shown(name), name);
        for (const char* name : {"Button1", "Button2"})
            QVERIFY2(!window.Control(name)->isEnabled(), name);
        // Password mode masks only the display: text() still returns the real key, which is how
        // the pairing key test below can read it.
        QCOMPARE(window.Control<QLineEdit>("KVD730Pair")->echoMode(), QLineEdit::Password);
        QCOMPARE(window.Control<QLineEdit>("KVD730WFPassword")->echoMode(), QLineEdit::Password);
    }

    void pairingKeyStartsAtTheFactoryKeyOrTheSitesOwn_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("factory key") << QVariant() << "0000";
        QTest::newRow("site key") << QVariant("4711") << "4711";
        // A key that is too long is replaced by the factory key and not cut to length; a shortened
        // key would be a different, wrong key.
        QTest::newRow("key too long for the printer") << QVariant("123456789") << "0000";
        QTest::newRow("site key in lower case") << QVariant("ab12") << "AB12";
        // Upper-casing can lengthen a text, so the length that counts is the one after it. A check
        // on the stored form alone would let this key through.
        QTest::newRow("key that upper case makes too long")
            << QVariant(QString::fromUtf8("\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f\xc3\x9f")) << "0000";
    }
    void pairingKeyStartsAtTheFactoryKeyOrTheSitesOwn() {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        const PreferenceStore store;
        if (stored.isValid())
            store.Write(QStringLiteral("DefaultPairingKey"), stored);
        const Window window;
        QCOMPARE(window.Control<QLineEdit>("KVD730Pair")->text(), shown);
    }

    void typedNetworkNamesTurnToUpperCase() {
        SimulatedWindow demo(quillset::sim::Model::KVD730);
        const Window& window = *demo.window;
        // The KVD-730 setup page is hidden at start, and Get Information is what brings it up for
        // this printer.
        window.Click("GetSettings");
        auto* name = window.Control<QLineEdit>("KVD730BTName");
        name->clear();
        name->setFocus();
        // keyClicks sends one key event per character, so the text takes the path of real typing,
        // which setText would bypass. The digit and the hyphen must come through unchanged.
        QTest::keyClicks(name, QStringLiteral("shop-1"));
        QCOMPARE(name->text(), QStringLiteral("SHOP-1"));
    }
};

// QTEST_MAIN supplies main with the application object the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
