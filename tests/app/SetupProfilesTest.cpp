// Save Settings and Load Settings on both Setup pages, and the backup and read-back around Set
// Settings, against the printer simulator with real files.
#include "PauseRecorder.h"
#include "WindowFixture.h"
#include "profile/SettingsProfile.h"

#include <QDir>
#include <QFileDialog>
#include <QTimer>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// Holds what differs between the two Setup pages, so one test body can serve both models. PageOf
// fills it by position, so the order of the fields matters.
struct SetupPage {
    const char* list; // the page's check list
    const char* save; // its buttons
    const char* load;
    const char* write;
    // Zero-based, and it must belong to the same setting as the name below: row 2 on the KVD page
    // goes with "switch3".
    int row;                               // a row whose setting the test changes
    const char* name;                      // that setting's name
    quillset::test::ConfigChange ignoring; // a printer that does not keep that setting
};

// Any model other than the RT-37 gets the KVD page. The fault is wider than the one setting: it
// drops writes to register 16, or to all the switches. Still, the tests expect a single name to be
// reported, since they change just that row.
SetupPage PageOf(Model model) {
    if (model == Model::RT37)
        return {"RT37Setup",
                "RT37SaveSettings",
                "RT37LoadSettings",
                "RT37SetSettings",
                10,
                "usb-a-wakeup",
                [](PrinterConfig& config) { config.faults.ignoredRegisterWrites = {16}; }};
    return {"KVD730Setup",
            "KVD730SaveSettings",
            "KVD730LoadSettings",
            "KVD730SetSettings",
            2,
            "switch3",
            [](PrinterConfig& config) { config.faults.ignoresSwitchWrites = true; }};
}

// Answers the settings file dialog as the operator would once it shows.
void ChooseSettingsFile(const Window& window, const QString& path) {
    // The button click opens the dialog and does not return until it closes, so this must be
    // queued before the click; the dialog's own event loop then runs it. The path is copied, but
    // the window is held by reference and has to live until then.
    QTimer::singleShot(0, [&window, path] {
        auto* dialog = window.Control<QFileDialog>("SettingsD");
        dialog->selectFile(path);
        // accept() is protected in QFileDialog and public in QDialog, hence the cast. It is
        // virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Flips the row whatever its state, which ensures that the page differs from what the printer
// reported.
void Toggle(Window& window, const char* list, int row) {
    QListWidgetItem* item = window.CheckList(list)->item(row);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Looked up at each call, so it gives the test location only once initTestCase() has switched the
// standard paths.
QDir BackupFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                QStringLiteral("/backups"));
}

} // namespace

// Makes Model known to Qt's type system, through which the test columns and QFETCH pass their
// values.
Q_DECLARE_METATYPE(Model)

class SetupProfilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    // QTest looks for a data function by each test's name, so the tests that run on both pages
    // each have one that calls this.
    static void AddPages() {
        QTest::addColumn<Model>("model");
        QTest::newRow("RT-37") << Model::RT37;
        QTest::newRow("KVD-730") << Model::KVD730;
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(folder.isValid());
    }
    // QTest runs this before each data row too, so a row starts without backups left by the
    // previous one; the check for exactly one backup depends on that.
    void init() { BackupFolder().removeRecursively(); }
    void cleanupTestCase() { BackupFolder().removeRecursively(); }

    void loadingFillsThePageAndSendsNothing_data() { AddPages(); }
    // Saves the page, changes one row, loads the file and expects the row to return to its saved
    // state. The file is also read directly, to check its content apart from the window's own
    // loading.
    void loadingFillsThePageAndSendsNothing() {
        QFETCH(Model, model);
        const SetupPage page = PageOf(model);
        SimulatedWindow demo(model);
        Window& window = *demo.window;
        window.Click("GetSettings");
        const bool checked = window.Checked(page.list, page.row);
        // Named after the check list, so the rows for the two models use separate files.
        const QString path = folder.filePath(QStringLiteral("%1.json").arg(page.list));
        ChooseSettingsFile(window, path);
        window.Click(page.save);
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Status: Settings saved to")),
                 qPrintable(window.StatusText()));
        std::string error;
        const auto saved = quillset::ReadProfileFile(path.toStdString(), error);
        QVERIFY2(saved, error.c_str());
        // at() throws if the setting is missing and std::get if it is not a bool, so either would
        // fail the test too.
        QCOMPARE(std::get<bool>(saved->settings.at(page.name)), checked);
        QVERIFY(!saved->settings.contains("bluetooth.pairing-key")); // no secrets from the window

        // Without this change the page would already match the file, and the check after loading
        // would prove nothing.
        Toggle(window, page.list, page.row);
        // Counted before the load, since even a connect that sends no commands would break the
        // promise that loading stays local.
        const std::size_t connections = demo.simulator->Connections();
        demo.simulator->ClearTranscript();
        ChooseSettingsFile(window, path);
        window.Click(page.load);
        QCOMPARE(window.Checked(page.list, page.row), checked);
        QVERIFY2(window.StatusText().contains(QStringLiteral("nothing is sent until Set Settings")),
                 qPrintable(window.StatusText()));
        QCOMPARE(demo.simulator->Connections(), connections);
        QVERIFY(demo.simulator->Transcript().empty());
    }

    // The file comes from a real save on the KVD page, so it is a valid profile that is refused
    // for its family alone. The RT-37 page must show one message, turn the status red and keep its
    // state.
    void aFileOfTheOtherFamilyIsNotLoaded() {
        const QString path = folder.filePath(QStringLiteral("kvd.json"));
        {
            const SimulatedWindow kvd(Model::KVD730);
            kvd.ReadPrinter();
            ChooseSettingsFile(*kvd.window, path);
            kvd.window->Click("KVD730SaveSettings");
        }
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        // In place before the load, so that the message is collected for the checks below.
        const MessageLog messages;
        const bool sound = window.Checked("RT37Setup", 0);
        ChooseSettingsFile(window, path);
        window.Click("RT37LoadSettings");
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY2(messages.messages.front().contains(QStringLiteral("settings of the KVD family")),
                 qPrintable(messages.messages.front()));
        QCOMPARE(window.StatusColour(), Red);
        QCOMPARE(window.Checked("RT37Setup", 0), sound);
    }

    void setSettingsKeepsADatedBackupThenReadsBack_data() { AddPages(); }
    // Changes one row and writes it, then checks the backup and the order of commands. The backup
    // must hold the old value although the window already shows the new one, which proves that it
    // does not come from the page.
    void setSettingsKeepsADatedBackupThenReadsBack() {
        QFETCH(Model, model);
        const SetupPage page = PageOf(model);
        SimulatedWindow demo(model);
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.Click("GetSettings");
        const bool before = window.Checked(page.list, page.row);
        Toggle(window, page.list, page.row);
        window.Click(page.write);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));

        const QStringList backups = BackupFolder().entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The name must end in a dash, eight digits, a dash, six digits and the extension.
        QVERIFY2(
            QRegularExpression(QStringLiteral("-\\d{8}-\\d{6}\\.json$")).match(backups.front()).hasMatch(),
            qPrintable(backups.front()));
        std::string error;
        const auto backup =
            quillset::ReadProfileFile(BackupFolder().filePath(backups.front()).toStdString(), error);
        QVERIFY2(backup, error.c_str());
        QCOMPARE(std::get<bool>(backup->settings.at(page.name)), before); // as it was before the write
        QVERIFY(!quillset::HoldsSecrets(*backup));

        // The backup is read before the first write, the read-back after the last.
        const auto commands = demo.simulator->Commands();
        // Searches backwards for the last self-test. The range from rbegin() to this position is
        // then exactly the commands that came after it.
        const auto store = std::find_if(commands.rbegin(), commands.rend(),
                                        [](const auto& command) { return command.name == "ESC T"; });
        QVERIFY(store != commands.rend());
        // Either name counts as reading back, so the same check serves both models.
        QVERIFY2(std::any_of(
                     commands.rbegin(), store,
                     [](const auto& command) { return command.name == "ESC s" || command.name == "GS )"; }),
                 "read back after the self-test");
    }

    void setSettingsNamesTheSettingThatDidNotTake_data() { AddPages(); }
    // The printer accepts the write but keeps its old value, so the fault shows only when the
    // settings are read back. The exact text also ensures that no unchanged setting is listed.
    void setSettingsNamesTheSettingThatDidNotTake() {
        QFETCH(Model, model);
        const SetupPage page = PageOf(model);
        SimulatedWindow demo(model, page.ignoring);
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.Click("GetSettings");
        Toggle(window, page.list, page.row);
        window.Click(page.write);
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Settings that did not take: %1").arg(page.name));
        QCOMPARE(window.StatusColour(), Red);
    }

    // A backup that cannot be kept must stop Set Settings before it stores anything. The page is
    // filled first, while nothing is in the way yet.
    void noBackupMeansNothingWritten() {
        SimulatedWindow demo(Model::RT37);
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.Click("GetSettings");
        // A file where the folder should be: the backup cannot be kept.
        BackupFolder().removeRecursively();
        // Opening a file does not create missing folders, so the parent of the backup folder is
        // made first.
        QDir().mkpath(QFileInfo(BackupFolder().path()).path());
        QFile blocker(BackupFolder().path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Drops the commands of Get Settings, so the check below sees just what Set Settings sent.
        demo.simulator->ClearTranscript();
        window.Click("RT37SetSettings");
        QVERIFY2(window.StatusText().contains(QStringLiteral("No backup of the settings could be kept")),
                 qPrintable(window.StatusText()));
        QVERIFY(demo.CommandsNamed("ESC >").empty());
        // The cleanup functions remove a folder and would leave this file behind, where it would
        // block the backups of later tests.
        QVERIFY(blocker.remove());
    }
};

QTEST_MAIN(SetupProfilesTest)
#include "SetupProfilesTest.moc"
