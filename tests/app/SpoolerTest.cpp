// Printing through the operating system's spooler, against a real CUPS scheduler that the test
// starts for itself: its own configuration, spool and queues in a temporary folder, reached only
// through a socket there, so the machine's own printers are neither seen nor touched.
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// A backend that keeps what a queue received: the job's title and its document, in files named
// after the queue in the folder of its device address.
const char* const RecordingBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct record "Unknown" "Job recorder"'; exit 0; }
folder="${DEVICE_URI#record:}"
cat ${6:-} > "$folder/$PRINTER.part"
mv "$folder/$PRINTER.part" "$folder/$PRINTER.data"
printf '%s' "$3" > "$folder/$PRINTER.title"
exit 0
)";

// Reached through the socket only, anyone allowed, nothing shared on the network.
const char* const SchedulerSettings = R"(Listen %1
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

// Every file of the scheduler in the test's folder; the programs it runs come from bin there.
const char* const SchedulerFiles = R"(ServerRoot %1
ServerBin %1/bin
RequestRoot %1/spool
CacheDir %1/cache
StateDir %1/state
TempDir %1/spool
ErrorLog %1/log/error_log
AccessLog %1/log/access_log
PageLog %1/log/page_log
)";

class PrivateScheduler {
public:
    ~PrivateScheduler() {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // Empty when it runs, else why it cannot.
    QString Start() {
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
        if (cupsd.isEmpty())
            return QStringLiteral("no cupsd (Debian package cups-daemon)");
        if (geteuid() != 0)
            return QStringLiteral("cupsd runs a scheduler of its own only for root");
        if (!folder_.isValid() || !WriteConfiguration())
            return QStringLiteral("cannot write the scheduler's folder");
        qputenv("CUPS_SERVER", SocketPath().toLocal8Bit());
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start(cupsd, {"-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")});
        if (!daemon_.waitForStarted(5000))
            return QStringLiteral("cupsd did not start");
        QElapsedTimer waited;
        waited.start();
        while (Run("lpstat", {"-r"}) != 0) {
            if (daemon_.state() == QProcess::NotRunning || waited.elapsed() > 10000)
                return QStringLiteral("cupsd did not answer: ") + QString::fromLocal8Bit(daemon_.readAll());
            QTest::qWait(50);
        }
        return {};
    }

    bool AddQueue(const QString& name) {
        return Run("lpadmin", {"-p", name, "-E", "-v", "record:" + Path("out"), "-m", "raw"}) == 0;
    }

    // Jobs the scheduler holds or has finished.
    QString Jobs() {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {"-W", "all", "-o"});
        lpstat.waitForFinished(5000);
        return QString::fromLocal8Bit(lpstat.readAllStandardOutput()).trimmed();
    }

    // The title and document of the queue's job, once the backend has written them.
    bool WaitForJob(const QString& queue, QString& title, QByteArray& document) {
        QFile titleFile(Path("out/" + queue + ".title"));
        QElapsedTimer waited;
        waited.start();
        while (!titleFile.exists()) {
            if (waited.elapsed() > 15000)
                return false;
            QTest::qWait(50);
        }
        QFile documentFile(Path("out/" + queue + ".data"));
        if (!titleFile.open(QIODevice::ReadOnly) || !documentFile.open(QIODevice::ReadOnly))
            return false;
        title = QString::fromUtf8(titleFile.readAll());
        document = documentFile.readAll();
        return true;
    }

private:
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QString SocketPath() const { return Path("cups.sock"); }

    bool WriteConfiguration() {
        // The backend runs as the scheduler's own user, who must reach it and write its output.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QDir root(folder_.path());
        for (const char* sub : {"spool", "cache", "state", "log", "out", "bin/backend"})
            if (!root.mkpath(sub))
                return false;
        QFile::setPermissions(folder_.path(), open);
        QFile::setPermissions(Path("bin"), open);
        QFile::setPermissions(Path("bin/backend"), open);
        QFile::setPermissions(Path("out"), open | QFile::WriteGroup | QFile::WriteOther);
        for (const char* part : {"daemon", "notifier"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + part, Path(QStringLiteral("bin/") + part));
        return Write("bin/backend/record", RecordingBackend) &&
               QFile::setPermissions(Path("bin/backend/record"), open) &&
               Write("cupsd.conf", QString::fromLatin1(SchedulerSettings).arg(SocketPath())) &&
               Write("cups-files.conf", QString::fromLatin1(SchedulerFiles).arg(folder_.path()));
    }

    bool Write(const QString& name, const QString& text) {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
    }

    static int Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(10000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir folder_;
    QProcess daemon_;
};

} // namespace

class SpoolerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Before any window asks libcups for printers, so that it asks this scheduler only.
        const QString failure = scheduler_.Start();
        if (!failure.isEmpty())
            QSKIP(qPrintable("no CUPS scheduler for the test: " + failure));
        for (const char* queue :
             {"RT-21_Receipt", "KVD-730_Thermal", "Office_Laser", "rt-21_mobile", "Kiosk_RT-48"})
            QVERIFY2(scheduler_.AddQueue(QString::fromLatin1(queue)), queue);
    }

    void listShowsThePrintersNamedLikeAModel() {
        // The test's own printer list is on the Misc page, which a Get Information shows.
        SimulatedWindow demo(quillset::sim::Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QStringList listed = Items(window.List("Printers"));
        listed.sort();
        QCOMPARE(listed, (QStringList{"KVD-730_Thermal", "Kiosk_RT-48", "RT-21_Receipt"}));
        QCOMPARE(window.List("Printers")->currentIndex(), -1);

        QVERIFY(scheduler_.AddQueue(QStringLiteral("RT-37_Added")));
        window.Click("RefreshPrinters");
        QVERIFY(Items(window.List("Printers")).contains(QStringLiteral("RT-37_Added")));
        QCOMPARE(window.List("Printers")->currentIndex(), -1);
    }

    void nothingIsPrintedWithoutAChosenPrinter() {
        // The test's own printer list is on the Misc page, which a Get Information shows.
        SimulatedWindow demo(quillset::sim::Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QCOMPARE(window.List("Printers")->currentIndex(), -1);
        const QString jobsBefore = scheduler_.Jobs();
        window.Click("WinPrint");
        QCOMPARE(scheduler_.Jobs(), jobsBefore);
    }

    void printTextSendsTheMemoAsTestdoc() {
        // The test's own printer list is on the Misc page, which a Get Information shows.
        SimulatedWindow demo(quillset::sim::Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Control<QPlainTextEdit>("Memo")->setPlainText(QStringLiteral(
            "Printing test complete! A line long enough to be wrapped over the width of the page."));
        QComboBox* printers = window.List("Printers");
        printers->setCurrentIndex(printers->findText(QStringLiteral("KVD-730_Thermal")));
        window.Click("WinPrint");
        QString title;
        QByteArray document;
        QVERIFY2(scheduler_.WaitForJob(QStringLiteral("KVD-730_Thermal"), title, document),
                 "the queue received a job");
        QCOMPARE(title, QStringLiteral("Testdoc"));
        QVERIFY2(scheduler_.Jobs().contains(QStringLiteral("KVD-730_Thermal-")),
                 "the scheduler lists the job");
        QVERIFY2(document.startsWith("%PDF"), document.left(16).constData());
    }

private:
    PreferenceStore preferences_;
    PrivateScheduler scheduler_;
};

QTEST_MAIN(SpoolerTest)
#include "SpoolerTest.moc"
