// Only the pages of the printer read are there to use: a page hidden for it takes no key, no
// mnemonic and no click; a page shown for another printer sends nothing to the one now on the
// port unless that one is what the page is for; and a Get Information that did not read every
// setting of a page offers no write of what it missed.
#include "WindowFixture.h"
#include "app/Controls.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <set>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;
using quillset::test::ConfigChange;

Q_DECLARE_METATYPE(Model)
Q_DECLARE_METATYPE(ConfigChange)

namespace {

// The Alt key of a button's or label's mnemonic, or 0.
int MnemonicKey(const QWidget* widget) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    const QKeySequence key = QKeySequence::mnemonic(text);
    return key.isEmpty() ? 0 : key[0].key();
}

// The mnemonics of the controls the operator sees, tab captions included.
std::set<int> ShownMnemonics(const Window& window) {
    std::set<int> keys;
    for (const QWidget* widget : window.Main().findChildren<QWidget*>())
        if (widget->isVisible() && MnemonicKey(widget) != 0)
            keys.insert(MnemonicKey(widget));
    const auto* tabs = window.Control<quillset::TPageTabs>("Tab");
    for (int index = 0; index < tabs->count(); ++index)
        if (tabs->isTabVisible(index))
            if (const QKeySequence key = QKeySequence::mnemonic(tabs->CaptionWithMnemonic(index));
                !key.isEmpty())
                keys.insert(key[0].key());
    return keys;
}

QString CurrentPage(const Window& window) {
    return window.Tabs()->currentWidget()->objectName();
}

// The pages that Ctrl and the key turn to, pressed over and over from whatever has the focus.
QStringList PagesTurnedTo(const Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QStringList pages;
    for (int press = 0; press < 2 * window.Tabs()->count(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        if (!pages.contains(CurrentPage(window)))
            pages << CurrentPage(window);
    }
    pages.sort();
    return pages;
}

QDir BackupFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                QStringLiteral("/backups"));
}

// The backups kept of the printer with this serial number. The folder is every test's, and other
// tests write theirs meanwhile.
constexpr const char* SerialOfTheOther = "OTHERPRINTER1";
bool BackupKeptOfTheOther() {
    const QStringList files = BackupFolder().entryList({QStringLiteral("*.json")}, QDir::Files);
    return std::any_of(files.begin(), files.end(),
                       [](const QString& file) { return file.contains(QStringLiteral("HERPRI")); });
}

void OtherSerial(PrinterConfig& config) {
    config.info.serial = SerialOfTheOther;
    config.info.shortSerial = "OTHERPRI";
}

// Buttons whose own dialog or menu would wait for the operator, and the search that talks to any
// family by design.
const QStringList NotPressed{"LogoBrowse",
                             "RT37SaveSettings",
                             "RT37LoadSettings",
                             "KVD730SaveSettings",
                             "KVD730LoadSettings",
                             "LogoModes",
                             "Detect"};

} // namespace

class PageAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void hiddenPagesTakeNoKeyNorClick_data() {
        QTest::addColumn<Model>("model");
        QTest::newRow("RT-21") << Model::RT21;
        QTest::newRow("RT-37") << Model::RT37;
        QTest::newRow("KVD-730") << Model::KVD730;
    }
    void hiddenPagesTakeNoKeyNorClick() {
        QFETCH(Model, model);
        SimulatedWindow demo(model);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QVERIFY(QTest::qWaitForWindowActive(&window.Main()));
        QTabWidget* tabs = window.Tabs();
        QList<QWidget*> hidden;
        for (int index = 0; index < tabs->count(); ++index) {
            if (tabs->isTabVisible(index))
                continue;
            hidden << tabs->widget(index);
            QVERIFY(!tabs->isTabEnabled(index));
            QVERIFY(!tabs->widget(index)->isEnabled());
        }
        QVERIFY(hidden.contains(window.Control("TabModem")));

        // From the Printer list, where the focus starts, and whichever page it comes to.
        QStringList shown = window.VisibleTabs();
        shown.sort();
        window.Control("Printer")->setFocus();
        QCOMPARE(PagesTurnedTo(window, Qt::Key_Tab, Qt::ControlModifier), shown);
        QCOMPARE(PagesTurnedTo(window, Qt::Key_PageDown, Qt::ControlModifier), shown);
        QCOMPARE(PagesTurnedTo(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), shown);
        QCOMPARE(PagesTurnedTo(window, Qt::Key_PageUp, Qt::ControlModifier), shown);

        // A mnemonic of a hidden page that no control on show has, and a click on its buttons.
        tabs->setCurrentWidget(window.Control("TabInfo"));
        const std::set<int> taken = ShownMnemonics(window);
        for (QWidget* page : hidden) {
            for (QWidget* control : page->findChildren<QWidget*>()) {
                if (const int key = MnemonicKey(control); key != 0 && !taken.contains(key))
                    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), Qt::AltModifier);
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QCOMPARE(CurrentPage(window), QStringLiteral("TabInfo"));
        QVERIFY(!window.Main().Busy());
        QCOMPARE(demo.CommandNames(), std::vector<std::string>());
    }

    // Get Information, a setting of the Setup page and Set Settings, by the keyboard alone: from
    // the Printer list, where the focus starts.
    void keyboardAloneReadsChangesAndWrites() {
        SimulatedWindow demo(Model::RT37);
        Window& window = *demo.window;
        QVERIFY(QTest::qWaitForWindowActive(&window.Main()));
        QCOMPARE(QApplication::focusWidget(), window.Control("Printer"));
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        window.Main().ShowStatus(QStringLiteral("before"), quillset::StatusKind::None);
        press(Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(CurrentPage(window), QStringLiteral("TabSetupRT37"));
        QVERIFY(window.Control("TabSetupRT37")->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_D, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), window.Control("RT37Intensity"));
        press(Qt::Key_Down);
        QCOMPARE(window.List("RT37Intensity")->currentText(), QStringLiteral("120%"));
        demo.simulator->ClearTranscript();
        window.Main().ShowStatus(QStringLiteral("before"), quillset::StatusKind::None);
        press(Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusText(), QStringLiteral("Status: Operation complete!"), 20000);
        const auto densities = demo.CommandsNamed("ESC Y");
        QVERIFY(std::any_of(densities.begin(), densities.end(), [](const quillset::sim::Command& command) {
            return command.bytes == std::vector<std::uint8_t>{0x1B, 'Y', 4};
        }));
    }

    // From a list, a field, a text and a check list alike, each of which takes keys for itself.
    void ctrlTabTurnsThePageFromEveryKindOfControl() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QVERIFY(QTest::qWaitForWindowActive(&window.Main()));
        for (const char* control :
             {"Printer", "Support", "KVD730WFSSID", "KVD730Setup", "Memo", "PrintBarType"}) {
            window.TurnTo(control);
            window.Control(control)->setFocus();
            const QString before = CurrentPage(window);
            QTest::keyClick(window.Control(control), Qt::Key_Tab, Qt::ControlModifier);
            QVERIFY2(CurrentPage(window) != before, control);
            window.TurnTo(control);
            window.Control(control)->setFocus();
            QTest::keyClick(window.Control(control), Qt::Key_Backtab,
                            Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY2(CurrentPage(window) != before, control);
        }
        // Tab leaves the Misc page's text rather than writing a tab into it.
        window.TurnTo("Memo");
        window.Control("Memo")->setFocus();
        QTest::keyClick(window.Control("Memo"), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != window.Control("Memo"));
        QVERIFY(!window.Control<QPlainTextEdit>("Memo")->toPlainText().contains(QLatin1Char('\t')));
    }

    // Every caption shown has a letter, and Alt with it turns to its page from the General page,
    // whose own controls leave those letters free.
    void captionsTurnToTheirPageByTheirLetter() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Main().Modem().ShowModemPage();
        QVERIFY(QTest::qWaitForWindowActive(&window.Main()));
        auto* tabs = window.Control<quillset::TPageTabs>("Tab");
        const auto general = [&] {
            tabs->setCurrentWidget(window.Control("TabInfo"));
            window.Control("Printer")->setFocus();
        };
        std::set<int> letters;
        for (int index = 0; index < tabs->count(); ++index) {
            if (!tabs->isTabVisible(index))
                continue;
            const QKeySequence key = QKeySequence::mnemonic(tabs->CaptionWithMnemonic(index));
            QVERIFY2(!key.isEmpty(), qPrintable(tabs->tabText(index)));
            QVERIFY2(letters.insert(key[0].key()).second, qPrintable(tabs->tabText(index)));
            // The Modem's letter is the Detect button's, which wins on the General page.
            if (tabs->widget(index) == window.Control("TabModem"))
                continue;
            general();
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key[0].key()), Qt::AltModifier);
            QCOMPARE(tabs->currentIndex(), index);
        }
        // A control's own letter wins: Alt+D on the General page is Detect, not the Modem page.
        QCOMPARE(tabs->tabText(tabs->indexOf(window.Control("TabMisc"))), QStringLiteral("Misc"));
        tabs->setCurrentWidget(window.Control("TabModem"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(CurrentPage(window), QStringLiteral("TabInfo"));
    }

    // The cable moved to an RT-37 with the KVD family still chosen: the RT-37 answers that
    // family's handshake. Every button of every page is pressed; none sends more than the
    // connection that finds out, and no backup is written for a write refused.
    void noHandlerSendsToAnotherFamilysPrinter() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        demo.SwapPrinter(Model::RT37, OtherSerial);
        const std::vector<std::string> connection = demo.ConnectionCommandNames();
        const MessageLog messages;
        Window& window = *demo.window;
        int pressed = 0;
        // Get Information last: a refused one hides the pages.
        QList<QAbstractButton*> buttons;
        for (int index = 0; index < window.Tabs()->count(); ++index) {
            QWidget* page = window.Tabs()->widget(index);
            if (!window.Tabs()->isTabVisible(index))
                continue;
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
                if (button->isVisibleTo(page) && button->isEnabled() &&
                    !NotPressed.contains(button->objectName()) && !qobject_cast<QToolButton*>(button) &&
                    button->objectName() != QLatin1String("GetSettings"))
                    buttons << button;
        }
        buttons << window.Control<QAbstractButton>("GetSettings");
        for (QAbstractButton* button : buttons) {
            window.TurnTo(qPrintable(button->objectName()));
            ++pressed;
            button->click();
            const std::vector<std::string> sent = demo.CommandNames();
            const QString name = button->objectName();
            QVERIFY2(sent.empty() || sent == connection, qPrintable(name));
            if (!sent.empty())
                QVERIFY2(window.StatusText().startsWith(
                             QStringLiteral("Status: Wrong family: the printer identifies as RT-37")),
                         qPrintable(name + QStringLiteral(": ") + window.StatusText()));
            demo.simulator->ClearTranscript();
        }
        QVERIFY(pressed > 30);
        QVERIFY(!BackupKeptOfTheOther());
    }

    // The pages of a KVD-730, and an RT-21 on the port: of a family of its own, chosen, it has
    // none of the KVD settings, no smart card or contactless reader and no clock.
    void pageButtonsSendNothingToAPrinterWithoutWhatThePageIsFor_data() {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("lacking");
        const QString notKvd = QStringLiteral("is not a KVD-630, KVD-730, RT-48, ZR-4400 or SQT-90");
        QTest::newRow("KVD Set Settings") << QByteArray("KVD730SetSettings") << notKvd;
        QTest::newRow("WiFi Set Settings") << QByteArray("KVD730WFApply") << notKvd;
        QTest::newRow("Bluetooth Set Settings") << QByteArray("KVD730BTApply") << notKvd;
        QTest::newRow("smart card reset") << QByteArray("SCReset") << "has no smart card reader";
        QTest::newRow("Mifare read") << QByteArray("MFRead") << "has no contactless reader";
        QTest::newRow("UR LED Test") << QByteArray("URLed") << "has no contactless reader";
        QTest::newRow("Synchronize Clock") << QByteArray("SyncRTC") << "has no clock";
    }
    void pageButtonsSendNothingToAPrinterWithoutWhatThePageIsFor() {
        QFETCH(QByteArray, button);
        QFETCH(QString, lacking);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        demo.SwapPrinter(Model::RT21, OtherSerial);
        demo.window->List("Printer")->setCurrentIndex(quillset::sim::FamilyOf(Model::RT21));
        const std::vector<std::string> connection = demo.ConnectionCommandNames();
        const MessageLog messages;
        demo.window->Click(button.constData());
        QCOMPARE(demo.window->StatusText(),
                 QStringLiteral("Status: Nothing sent: %1 %2")
                     .arg(QString::fromStdString(demo.simulator->Config().name), lacking));
        QCOMPARE(demo.window->StatusColour(), Red);
        QCOMPARE(demo.CommandNames(), connection);
        QVERIFY(!BackupKeptOfTheOther());
        QCOMPARE(messages.messages, QStringList());
    }

    // A KVD-730 set to Germany read first; then one that does not tell its general settings. Its
    // page shows nothing of the first printer's, and writes nothing until a Get Information that
    // reads it all.
    // The network groups write only what their own blocks held: they are offered when those
    // were read.
    void unreadKvdSettingsAreNotWritten_data() {
        QTest::addColumn<ConfigChange>("second");
        QTest::addColumn<bool>("networkRead");
        QTest::newRow("block not answered")
            << ConfigChange([](PrinterConfig& config) { config.info.general.reset(); }) << true;
        QTest::newRow("line gone at the block")
            << ConfigChange([](PrinterConfig& config) { config.faults.hangUpOnCommand = "ESC s"; }) << false;
    }
    void unreadKvdSettingsAreNotWritten() {
        QFETCH(ConfigChange, second);
        QFETCH(bool, networkRead);
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            config.info.general->country = 2;
            config.info.general->autoOffMinutes = 25;
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        QCOMPARE(window.List("KVD730Country")->currentText(), QStringLiteral("Germany"));

        demo.SwapPrinter(Model::KVD730, second);
        window.Click("GetSettings");
        QCOMPARE(window.StatusColour(), Red);
        QVERIFY(window.VisibleTabs().contains(QStringLiteral("TabSetupKVD730")));
        for (const char* list : {"KVD730Country", "KVD730Codepage", "KVD730Intensity", "KVD730PrintSpeed"})
            QVERIFY2(window.List(list)->currentIndex() == -1, list);
        QCOMPARE(window.Control<QSpinBox>("KVD730AutoOffTime")->text(), QStringLiteral("(not read)"));
        for (const char* write : {"KVD730SetSettings", "KVD730SaveSettings"})
            QVERIFY2(!window.Control(write)->isEnabled(), write);
        for (const char* write : {"KVD730WFApply", "KVD730BTApply"})
            QVERIFY2(window.Control(write)->isEnabled() == networkRead, write);
        QVERIFY(
            window.Control("KVD730SetSettings")->toolTip().contains(QStringLiteral("Get Information again")));
        QVERIFY(window.Control("KVD730LoadSettings")->isEnabled());

        demo.SwapPrinter(Model::KVD730);
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(window.List("KVD730Country")->currentText(), QStringLiteral("U.S.A."));
        QCOMPARE(window.Value("KVD730AutoOffTime"), 10);
        for (const char* write : {"KVD730SetSettings", "KVD730SaveSettings"})
            QVERIFY2(window.Control(write)->isEnabled(), write);
        QVERIFY(!window.Control("KVD730SetSettings")->toolTip().contains(QStringLiteral("Get Information")));
    }

    // An RT-37 that does not answer for its USB A register (16) nor its profile (99): their rows and
    // the profile show as not read, and the page writes nothing.
    void unreadRT37RegistersAreNotWritten() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QVERIFY(window.Control("RT37SetSettings")->isEnabled());
        demo.SwapPrinter(Model::RT37, [](PrinterConfig& config) {
            config.info.registers.erase(16);
            config.info.registers.erase(99);
            config.info.registers.erase(31);
        });
        window.Click("GetSettings");
        QCOMPARE(window.StatusColour(), Red);
        QListWidget* options = window.CheckList("RT37Setup");
        for (int row = 0; row < options->count(); ++row)
            QCOMPARE(options->item(row)->checkState() == Qt::PartiallyChecked, row >= 7 && row <= 11);
        QCOMPARE(window.List("RT37Predefined")->currentIndex(), -1);
        QCOMPARE(window.Control<QSpinBox>("RT37AutoOffTime")->text(), QStringLiteral("(not read)"));
        QVERIFY(window.Control<QSpinBox>("RT37AutoOffUSB")->text() != QStringLiteral("(not read)"));
        for (const char* write : {"RT37SetSettings", "RT37SaveSettings"})
            QVERIFY2(!window.Control(write)->isEnabled(), write);
        QVERIFY(window.Control("RT37SetSettings")
                    ->toolTip()
                    .startsWith(QStringLiteral("Stores printer settings in the flash memory")));
    }
};

QTEST_MAIN(PageAccessTest)
#include "PageAccessTest.moc"
