// Every file the window writes, through its own handlers: Save Settings, the backup that Set
// Settings keeps before it writes, the Traffic window's Save and the Paper panel's Save. Each is
// put on the disk before it replaces anything; a write that fails (a disk full) keeps the old file,
// leaves nothing beside it, and the operator is told which file and why, with no success; a backup that could
// not be kept means nothing is written to the printer. The other troubles of a write are the writer's own:
// tests/link/FileWriteTest.cpp.
#include "PauseRecorder.h"
#include "WindowFixture.h"
#include "app/PaperPanel.h"
#include "app/TrafficWindow.h"
#include "support/FileCalls.h"
#include "support/FileTrouble.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

using quillset::sim::Model;

namespace {

const QByteArray OldText = "the file as it was\n";
// Smaller than any of the files written, larger than the old one.
constexpr std::size_t SizeLimit = 64;

enum class Trouble { None, DiskFull };

QDir BackupFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                QStringLiteral("/backups"));
}

// Answers a save dialog as the operator would, saying yes to replacing the file that is there.
void Answer(QFileDialog* dialog, const QString& path) {
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
}

// The same once the dialog shows. A dialog that never showed (the button took no click) is not
// looked for once its window is gone: the test has failed already and goes on to its next case.
void AnswerDialog(QObject* window, const std::function<QFileDialog*()>& dialog, const QString& path) {
    QTimer::singleShot(0, window, [dialog, path] {
        if (QFileDialog* shown = dialog())
            Answer(shown, path);
    });
}

struct Run {
    SimulatedWindow demo{Model::KVD730};
    MessageLog messages;

    // All the operator was told.
    QString Told() const {
        return messages.messages.join(QLatin1Char('\n')) + '\n' + demo.window->StatusText();
    }
};

// A front end that writes a file, where it is told to or where it chooses, and the text of its
// success.
struct Writer {
    const char* name;
    QString file; // as the operator names it, with the suffix the dialog would add
    QString successText;
    // Sets the window up before any trouble is made.
    std::function<void(Run&)> prepare;
    // Saves to path; returns the file written.
    std::function<QString(Run&, const QString& path)> save;
};

std::vector<Writer> Writers() {
    return {
        {"SaveSettings", QStringLiteral("kvd.json"), QStringLiteral("Status: Settings saved to"),
         [](Run& run) { run.demo.ReadPrinter(); },
         [](Run& run, const QString& path) {
             Window& window = *run.demo.window;
             AnswerDialog(
                 &window.Main(), [&window] { return window.Control<QFileDialog>("SettingsD"); }, path);
             window.Click("KVD730SaveSettings");
             return path;
         }},
        {"SetSettingsBackup", QString(), QStringLiteral("Status: Operation complete!"),
         [](Run& run) { run.demo.ReadPrinter(); },
         [](Run& run, const QString&) {
             run.demo.window->Click("KVD730SetSettings");
             const QStringList backups = BackupFolder().entryList({QStringLiteral("*.json")}, QDir::Files);
             return backups.size() == 1 ? BackupFolder().filePath(backups.front()) : QString();
         }},
        {"TrafficSave", QStringLiteral("traffic.txt"), QString(),
         [](Run& run) {
             run.demo.window->Main().ShowTrafficClick();
             quillset::TTrafficWindow* traffic = run.demo.window->Main().TrafficWindow();
             for (int row = 0; row < 8; ++row)
                 traffic->Model().OnTraffic({static_cast<std::uint32_t>(row), quillset::TrafficDirection::Out,
                                             "1", quillset::TrafficKind::Frame, "01 02 00 02 1B 5A ", 6,
                                             "ESC Z identify"});
         },
         [](Run& run, const QString& path) {
             quillset::TTrafficWindow* traffic = run.demo.window->Main().TrafficWindow();
             AnswerDialog(
                 traffic,
                 [traffic] { return traffic->findChild<QFileDialog*>(QStringLiteral("TrafficSaveD")); },
                 path);
             traffic->findChild<QPushButton*>(QStringLiteral("TrafficSave"))->click();
             return path;
         }},
        {"PaperSave", QStringLiteral("paper.png"), QString(),
         [](Run& run) { quillset::AttachPaperPanel(run.demo.window->Main(), *run.demo.simulator); },
         [](Run& run, const QString& path) {
             auto* panel = run.demo.window->Main().findChild<quillset::TPaperPanel*>();
             panel->findChild<QPushButton*>(QStringLiteral("PaperSave"))->click();
             Answer(panel->findChild<QFileDialog*>(), path);
             return path;
         }},
    };
}

QString Holding(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no file");
    return file.readAll() == OldText ? QStringLiteral("the old text") : QStringLiteral("new content");
}

} // namespace

Q_DECLARE_METATYPE(Trouble)

class FileWritesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { BackupFolder().removeRecursively(); }
    void cleanupTestCase() { BackupFolder().removeRecursively(); }

    void areOnTheDiskBeforeTheyReplaceAnythingAndAFailureKeepsTheOldFile_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<Trouble>("trouble");
        const std::vector<Writer> writers = Writers();
        for (int i = 0; i < static_cast<int>(writers.size()); ++i) {
            QTest::addRow("%s written", writers[i].name) << i << Trouble::None;
            QTest::addRow("%s on a full disk", writers[i].name) << i << Trouble::DiskFull;
        }
        // A folder where the file should be is never the operator's choice here: the save dialogs
        // open a folder that is chosen rather than write over it, and the backup's name is the
        // window's own (a file where its folder should be: noBackupMeansNothingWritten of
        // SetupProfilesTest).
    }
    void areOnTheDiskBeforeTheyReplaceAnythingAndAFailureKeepsTheOldFile() {
        QFETCH(int, writer);
        QFETCH(Trouble, trouble);
        const Writer front = Writers()[static_cast<std::size_t>(writer)];
        const bool chosen = !front.file.isEmpty();
        QTemporaryDir folder;
        const QString target = chosen ? folder.filePath(front.file) : QString();
        if (chosen) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(OldText) == OldText.size());
        }
        const QStringList beside = QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

        Run run;
        const PauseRecorder pauses;
        front.prepare(run);
        QString written;
        std::vector<quillset::test::FileCall> calls;
        {
            const quillset::test::FileCallRecord record;
            std::unique_ptr<quillset::test::FileSizeLimit> limit;
            if (trouble == Trouble::DiskFull) {
                // A full disk, to the writer: its write fails part-way, as with ENOSPC.
                limit = std::make_unique<quillset::test::FileSizeLimit>(SizeLimit);
                QVERIFY(limit->Set());
            }
            written = front.save(run, target);
            calls = record.Calls();
        }
        const QString told = run.Told();

        QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), beside);
        if (trouble == Trouble::None) {
            QVERIFY2(!written.isEmpty(), qPrintable(told));
            QVERIFY2(front.successText.isEmpty() || told.contains(front.successText), qPrintable(told));
            QVERIFY2(run.messages.messages.isEmpty(), qPrintable(told));
            QCOMPARE(Holding(written), QStringLiteral("new content"));
            QCOMPARE(QString::fromStdString(quillset::test::NotDurablyReplaced(
                         calls, std::filesystem::path(written.toStdString()))),
                     QString());
            return;
        }
        const QString why = QStringLiteral("File too large");
        QVERIFY2(told.contains(why), qPrintable(told));
        QVERIFY2(front.successText.isEmpty() || !told.contains(front.successText), qPrintable(told));
        QCOMPARE(run.demo.window->StatusColour() == Red || !run.messages.messages.isEmpty(), true);
        if (chosen) {
            QVERIFY2(told.contains(QStringLiteral("cannot write %1: %2").arg(target, why)), qPrintable(told));
            QCOMPARE(Holding(target), QStringLiteral("the old text"));
        } else {
            QVERIFY2(
                told.contains(QStringLiteral("No backup of the settings could be kept, so none was written")),
                qPrintable(told));
            QVERIFY2(BackupFolder().entryList(QDir::Files).isEmpty(),
                     qPrintable(BackupFolder().entryList(QDir::Files).join(' ')));
            for (const char* write : {"ESC x", "ESC u", "ESC R", "ESC S", "GS )", "ESC >"})
                QVERIFY2(run.demo.CommandsNamed(write).empty(), write);
        }
    }
};

QTEST_MAIN(FileWritesWindowTest)
#include "FileWritesWindowTest.moc"
