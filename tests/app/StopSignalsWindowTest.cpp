// The window and the signals that ask a program to stop: a session that logs out (SIGHUP), a kill
// (SIGTERM) or Ctrl+C in the terminal that started it is the close button's request, which lets
// the operation finish and tells its end on standard error; one more cancels it. A logo store
// cancelled from the progress dialog says at once what finishing it takes, and a second Cancel
// stops it at once with what that leaves.
#include "WindowFixture.h"
#include "link/Clock.h"
#include "link/StopSignals.h"

#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// What the program writes on standard error while it lives.
class StandardError {
public:
    StandardError() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardError() {
        Restore();
        std::fclose(file_);
    }
    StandardError(const StandardError&) = delete;
    StandardError& operator=(const StandardError&) = delete;

    QString Text() {
        std::fflush(stderr);
        std::rewind(file_);
        QByteArray bytes;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            bytes.append(static_cast<char>(c));
        return QString::fromLocal8Bit(bytes);
    }

private:
    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

// Runs the action once, on a timer tick while the window talks to the printer.
class WhileConnected : public QObject {
public:
    WhileConnected(const quillset::TMainF& window, std::function<void()> action) {
        const QLabel* status = window.findChild<QLabel*>(QStringLiteral("StatusPanel"));
        connect(&timer_, &QTimer::timeout, this, [this, status, action = std::move(action)] {
            if (!acted && status->text() == QStringLiteral("Status: Printer connected, working...")) {
                acted = true;
                action();
            }
        });
        timer_.start(10);
    }
    bool acted = false;

private:
    QTimer timer_;
};

// Whether the process catches the signal yet, as the system tells it.
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

QProgressDialog* Progress(const quillset::TMainF& window) {
    return window.findChild<QProgressDialog*>(QStringLiteral("OperationProgress"));
}

} // namespace

class StopSignalsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aSignalIsTheCloseButtonsRequest_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("report");
        QTest::newRow("SIGTERM") << SIGTERM << 1 << "Operation complete!";
        QTest::newRow("SIGHUP, a session that logs out") << SIGHUP << 1 << "Operation complete!";
        QTest::newRow("Ctrl+C") << SIGINT << 1 << "Operation complete!";
        QTest::newRow("SIGTERM twice: the second cancels") << SIGTERM << 2 << "Cancelled";
    }
    void aSignalIsTheCloseButtonsRequest() {
        QFETCH(int, signal);
        QFETCH(int, count);
        QFETCH(QString, report);
        // The window watches the signals the program catches from its start.
        const quillset::StopSignals stops(0, quillset::StopSignals::BrokenPipe::Ignored);
        StandardError err;
        SimulatedWindow demo(Model::MVT26, [](PrinterConfig& config) { config.speed = 9600; });
        Window& window = *demo.window;
        QString asked;
        WhileConnected during(window.Main(), [&] {
            for (int sent = 0; sent < count; ++sent)
                raise(signal);
            // The signals come in through the event loop, which the operation keeps turning.
            QTRY_VERIFY(window.StatusText() != QStringLiteral("Status: Printer connected, working..."));
            asked = window.StatusText();
        });
        window.Click("GetSettings");
        QVERIFY(during.acted);
        QCOMPARE(asked, QStringLiteral("Status: Closing when the printer has finished..."));
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Status: ") + report),
                 qPrintable(window.StatusText()));
        QTRY_VERIFY(!window.Main().isVisible());
        QVERIFY2(err.Text().startsWith(QStringLiteral("quillset: Get Information: ") + report),
                 qPrintable(err.Text()));
    }

    // The program as a session that logs out ends it: closed as by its close button, with the
    // status a shell gives a program the signal ended.
    void theProgramEndsWithTheSignalsStatus() {
        const QTemporaryDir home;
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUILLSET_WINDOW),
                      {QStringLiteral("--simulate"), QStringLiteral("kvd730")});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(Catches(program.processId(), SIGHUP), 10000);
        kill(static_cast<pid_t>(program.processId()), SIGHUP);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGHUP);
    }

    // The picture is 16 KB, 17 s on the wire at 9600 bit/s. Cancelled, the store first finishes
    // the picture with blank rows and says so with the time it takes; a second Cancel stops it at
    // once and says the printer is left waiting.
    void aCancelledLogoStoreSaysWhatFinishingTakesAndASecondCancelStopsIt() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) { config.speed = 9600; });
        demo.ReadPrinter();
        Window& window = *demo.window;
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("full.pbm"));
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("P4\n576 227\n");
            file.write(QByteArray(72 * 227, char(0xAA)));
        }
        window.Control<QLineEdit>("LogoFile")->setText(picture);
        int cancels = 0;
        QString finishing;
        quillset::Millis secondCancelAt = 0;
        QTimer press;
        press.setInterval(50);
        QObject::connect(&press, &QTimer::timeout, [&] {
            QProgressDialog* dialog = Progress(window.Main());
            if (!dialog || !dialog->isVisible())
                return;
            if (cancels == 1 && dialog->labelText().startsWith(QStringLiteral("Cancelling"))) {
                finishing = dialog->labelText();
                secondCancelAt = quillset::NowMs();
            } else if (cancels != 0) {
                return;
            }
            ++cancels;
            dialog->findChild<QPushButton*>()->click();
        });
        press.start();
        window.Click("LogoLoad");
        const quillset::Millis ended = quillset::NowMs();
        QCOMPARE(cancels, 2);
        QVERIFY2(finishing.contains(QStringLiteral(
                     "Cancelling: finishing the picture with blank rows so the printer stays usable (")),
                 qPrintable(finishing));
        QVERIFY2(finishing.contains(QStringLiteral(" s left); Cancel again to stop now and leave the printer "
                                                   "waiting for its bitmap (switch it off and on)")),
                 qPrintable(finishing));
        QVERIFY2(ended - secondCancelAt < 500, qPrintable(QString::number(ended - secondCancelAt)));
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Status: Stopped at once during the logo: the "
                                                               "printer is left waiting for the rest of it")),
                 qPrintable(window.StatusText()));
    }
};

QTEST_MAIN(StopSignalsWindowTest)
#include "StopSignalsWindowTest.moc"
