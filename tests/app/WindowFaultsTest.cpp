// The window against a printer that misbehaves, offscreen against the printer simulator: the
// operation ends within its deadline, the status line says the printer connection failed, the
// window takes clicks again, the port is free, and once the fault is gone Get Information works.
// Each case prints the time it took against its deadline.
#include "PauseRecorder.h"
#include "WindowFixture.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <QImage>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

using quillset::Millis;
using quillset::NowMs;
using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// A line that went away ends what is left of the operation at once, the flash pauses aside.
constexpr Millis HungUpMs = 500;
// An identification request the printer never takes: its deadline and retries, and the
// handshake's probes and pauses before it (the RT-37's, refused with the error flag, take
// longest, about 2 s).
constexpr Millis RefusedHandshakeMs = 3 * quillset::CommandTimeoutMs;
// A port that another program holds is refused by the open itself.
constexpr Millis PortHeldMs = 500;

enum class Refusal { BusyForEver, ErrorForEver, PortHeldElsewhere };

// The port held as the link layer holds it: a lock on the descriptor, then the tty's exclusive
// flag. Held() is false when someone else had the port first.
class PortHolder {
public:
    explicit PortHolder(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ >= 0 && (flock(fd_, LOCK_EX | LOCK_NB) != 0 || ioctl(fd_, TIOCEXCL) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PortHolder() {
        if (fd_ < 0)
            return;
        ioctl(fd_, TIOCNXCL);
        flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// True when no descriptor of this process refers to the device any more. Only for a line that
// has gone: until then the simulator keeps the terminal's slave side open itself.
bool NoDescriptorOn(const std::string& path) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && (target == path || target.starts_with(path + " ")))
            return false;
    }
    return !error;
}

void PrintTime(Millis elapsed, Millis deadline) {
    std::printf("[ fault    ] %s: %llu ms (deadline %llu ms)\n", QTest::currentDataTag(),
                static_cast<unsigned long long>(elapsed), static_cast<unsigned long long>(deadline));
}

void SetFaults(const SimulatedWindow& demo, const quillset::sim::Faults& faults) {
    demo.simulator->Update([&faults](PrinterConfig& config) { config.faults = faults; });
}

quillset::sim::Faults Refusing(Refusal refusal) {
    quillset::sim::Faults faults;
    faults.busyReplies = refusal == Refusal::BusyForEver ? -1 : 0;
    faults.errorReplies = refusal == Refusal::ErrorForEver ? -1 : 0;
    return faults;
}

quillset::sim::Faults HangingUpOn(const QString& command) {
    quillset::sim::Faults faults;
    faults.hangUpOnCommand = command.toStdString();
    return faults;
}

// The printer comes back on its port, as after a replugged adapter. A pseudo-terminal gets a new
// name each time, so the port list's item takes it.
bool PlugBackIn(const SimulatedWindow& demo) {
    SetFaults(demo, {});
    demo.simulator->Stop();
    if (!demo.simulator->Start())
        return false;
    demo.window->List("Com")->setItemText(0, QString::fromStdString(demo.simulator->PortName()));
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Model)
Q_DECLARE_METATYPE(Refusal)

class WindowFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString logoPath;

    static void ExpectFailure(const Window& window, const QString& status, const QString& tip) {
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + status);
        QCOMPARE(window.StatusColour(), Red);
        QCOMPARE(window.StatusTip(), tip);
        QVERIFY2(!window.Main().Busy(), "the window takes clicks again");
    }

    static void ExpectConnectionFailed(const Window& window, const QString& tip) {
        ExpectFailure(window, QStringLiteral("Printer connection failed! ") + tip, tip);
    }

    static void ExpectGetInformationWorks(const Window& window) {
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(window.StatusColour(), Green);
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(folder.isValid());
        // 384 x 100 dots: 4800 bitmap bytes, five frames behind the store header.
        QImage picture(384, 100, QImage::Format_RGB32);
        picture.fill(qRgb(0, 0, 0));
        logoPath = folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(logoPath, "PNG"));
    }

    // The status line says that the printer went away and how far the operation got, so the
    // operator knows that some settings may already have been written.
    void lineGoingAwayDuringAnOperationIsToldAsSuch_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("hangUpOn");
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QString>("status");
        QTest::newRow("Get Information") << Model::KVD730 << QByteArray("GetSettings") << "ESC N" << false
                                         << "The printer went away during Get Information after 3 readings";
        QTest::newRow("KVD-730 Set Settings")
            << Model::KVD730 << QByteArray("KVD730SetSettings") << "ESC ^" << true
            << "The printer went away during Set Settings (5 of 8 commands taken)";
        QTest::newRow("RT-37 Set Settings")
            << Model::RT37 << QByteArray("RT37SetSettings") << "ESC >" << true
            << "The printer went away during Set Settings (13 of 15 commands taken)";
        // The backup's reading comes first: a line gone by then has had nothing written.
        QTest::newRow("RT-37 Set Settings, during the backup")
            << Model::RT37 << QByteArray("RT37SetSettings") << "GS )" << true
            << "The printer went away during Set Settings (0 of 15 commands taken)";
        QTest::newRow("KVD-730 Load Logo")
            << Model::KVD730 << QByteArray("LogoLoad") << "GS *" << true
            << "The printer went away during Load Logo (0 of 2 commands taken)";
        QTest::newRow("RT-37 Load Logo") << Model::RT37 << QByteArray("LogoLoad") << "GS *" << true
                                         << "The printer went away during Load Logo (0 of 2 commands taken)";
    }

    void lineGoingAwayDuringAnOperationIsToldAsSuch() {
        QFETCH(Model, model);
        QFETCH(QByteArray, button);
        QFETCH(QString, hangUpOn);
        QFETCH(bool, readFirst);
        QFETCH(QString, status);
        SimulatedWindow demo(model);
        // The flash pauses of the settings writes pass at once; the deadline counts from the hang-up.
        const PauseRecorder pauses;
        demo.window->Control<QLineEdit>("LogoFile")->setText(logoPath);
        if (readFirst) {
            ExpectGetInformationWorks(*demo.window);
            if (QTest::currentTestFailed())
                return;
        }
        const std::string path = demo.simulator->PortPath();
        const QString port = QString::fromStdString(demo.simulator->PortName());
        demo.simulator->ClearTranscript();
        SetFaults(demo, HangingUpOn(hangUpOn));

        demo.window->Click(button.constData());
        const Millis end = NowMs();
        const auto hangUps = demo.CommandsNamed(hangUpOn.toStdString());
        QCOMPARE(hangUps.size(), std::size_t{1});
        PrintTime(end - hangUps.front().timeMs, HungUpMs);
        QVERIFY(end - hangUps.front().timeMs <= HungUpMs);
        ExpectFailure(*demo.window, status,
                      port + QStringLiteral(": the port went away (cable or adapter unplugged?)"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(NoDescriptorOn(path), "the window closed the port");

        QVERIFY(PlugBackIn(demo));
        ExpectGetInformationWorks(*demo.window);
    }

    void refusedConnectionIsReportedAndFreesThePort_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<quint64>("deadlineMs");
        const QString refused = QStringLiteral("%1: the printer did not accept the identification request");
        QTest::newRow("busy replies for ever")
            << Model::KVD730 << Refusal::BusyForEver << refused << quint64{RefusedHandshakeMs};
        QTest::newRow("error replies for ever")
            << Model::RT37 << Refusal::ErrorForEver << refused << quint64{RefusedHandshakeMs};
        QTest::newRow("port held by a second program")
            << Model::KVD730 << Refusal::PortHeldElsewhere
            << QStringLiteral("Cannot open %1: the port is in use by another program") << quint64{PortHeldMs};
    }

    void refusedConnectionIsReportedAndFreesThePort() {
        QFETCH(Model, model);
        QFETCH(Refusal, refusal);
        QFETCH(QString, tip);
        QFETCH(quint64, deadlineMs);
        SimulatedWindow demo(model);
        const std::string path = demo.simulator->PortPath();
        std::optional<PortHolder> secondProgram;
        if (refusal == Refusal::PortHeldElsewhere) {
            secondProgram.emplace(path);
            QVERIFY(secondProgram->Held());
        } else {
            SetFaults(demo, Refusing(refusal));
        }

        const Millis start = NowMs();
        demo.window->Click("GetSettings");
        const Millis elapsed = NowMs() - start;
        PrintTime(elapsed, deadlineMs);
        QVERIFY(elapsed <= deadlineMs);
        ExpectConnectionFailed(*demo.window, tip.arg(QString::fromStdString(demo.simulator->PortName())));
        if (QTest::currentTestFailed())
            return;
        if (secondProgram) {
            QVERIFY2(!PortHolder(path).Held(), "the refused open left the second program's claim alone");
            secondProgram.reset();
        }
        QVERIFY2(PortHolder(path).Held(), "the window let go of the port");

        SetFaults(demo, {});
        ExpectGetInformationWorks(*demo.window);
    }
};

QTEST_MAIN(WindowFaultsTest)
#include "WindowFaultsTest.moc"
