// The window's main buttons against a printer that turns bad once the connection is made (see
// tests/support/HostilePeer.h): whatever happens, the status line ends on the outcome, never on
// the working text; "Operation complete!" (or a page's own success) only when the printer got
// what a clean run sends it; and no field shows a value a clean printer would not give, unless
// it says "(not read)". One test function per misbehaviour, so that ctest runs them side by side.
#include "WindowFixture.h"
#include "app/TrafficWindow.h"
#include "link/Clock.h"
#include "support/CommandRecord.h"
#include "support/FixedWallClock.h"
#include "support/HostilePeer.h"

#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

using quillset::sim::Model;
using quillset::test::Hostility;

namespace {

// The flash writes wait 1 to 1.5 s; every shorter pause is the printer's own and passes as it is.
class FlashPausesPass {
public:
    // Installs the hook for the lifetime of the object. A pause of 1000 ms or more becomes 0, so
    // 1500 passes at once, while 300 still takes 300 ms.
    FlashPausesPass() {
        previous_ =
            quillset::SetSleepHook([](std::uint32_t ms) { quillset::PlainSleepMs(ms >= 1000 ? 0 : ms); });
    }
    // Puts back whatever hook was there before. Copying is deleted because a second object would
    // restore the same hook again, possibly after another one had been installed.
    ~FlashPausesPass() { quillset::SetSleepHook(std::move(previous_)); }
    FlashPausesPass(const FlashPausesPass&) = delete;
    FlashPausesPass& operator=(const FlashPausesPass&) = delete;

private:
    quillset::SleepHook previous_;
};

// A simulated printer behind a hostile peer, and the window pointed at the peer.
struct PeerWindow {
    PeerWindow(Model model, const QString& logoPath,
               const std::function<void(quillset::sim::PrinterConfig&)>& change = {})
        : simulator([&] {
              quillset::sim::PrinterConfig config = quillset::sim::PrinterConfig::ForModel(model);
              if (change)
                  change(config);
              return config;
          }()) {
        if (!simulator.Start())
            qFatal("no pseudo-terminal for the printer simulator");
        peer = std::make_unique<quillset::test::HostilePeer>(simulator.PortPath());
        if (!peer->Start())
            qFatal("no pseudo-terminal for the peer");
        window = std::make_unique<Window>(quillset::TStartOptions{QString::fromStdString(peer->PortName()),
                                                                  quillset::sim::FamilyOf(model)});
        window->Control<QLineEdit>("LogoFile")->setText(logoPath);
    }

    // What the operator types before pressing a button; Get Information clears the barcode.
    void EnterBarcode() const {
        window->Control<QLineEdit>("PrintBarData")->setText(QStringLiteral("4006381333931"));
        window->List("PrintBarType")->setCurrentIndex(2); // EAN-13
    }

    // What the printer sends back to a connection alone.
    std::size_t ConnectionBytes() {
        // Makes a connection of its own through a well-behaved peer, closes it and reads how many
        // reply bytes went by. Press uses the count as the point after which the peer turns bad.
        // It leaves the peer on good behaviour, so the hostile one has to be set afterwards. A
        // failed connection gives 0.
        peer->Behave({});
        quillset::TDPrinter printer;
        if (!printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(simulator.Config().model)),
                             peer->PortName(), 115200))
            return 0;
        printer.Disconnect();
        return peer->ReplyBytes();
    }

    std::vector<std::string> Commands() const {
        // Commands may still be arriving when the click returns, so the record is read only once
        // it has stopped growing.
        quillset::test::WaitUntilTheRecordStandsStill(simulator);
        return quillset::test::CommandRecord(simulator);
    }

    // Members are destroyed in reverse order: the window goes first, then the peer, then the
    // simulator it talks to, and the preferences and message log last. Keep this order when adding
    // members.
    PreferenceStore preferences;
    MessageLog messages;
    quillset::sim::PrinterSimulator simulator;
    std::unique_ptr<quillset::test::HostilePeer> peer;
    std::unique_ptr<Window> window;
};

// What a button leaves behind: the status line and the fields it fills.
struct Result {
    QString status;
    QColor colour;
    // Holds one text per entry of FieldsShown, in the same order; Run pairs the two lists by
    // index.
    QStringList fields;
    std::vector<std::string> commands;
};

// The pairing key field opens with a key of its own ("0000"), so it tells nothing of a reading.
const QStringList FieldsShown{
    "Name",        "Battery", "RTC",    "Track1",       "Track2",           "Track3",          "ScanBarType",
    "ScanBarData", "Reset",   "MFInfo", "KVD730WFSSID", "KVD730WFPassword", "KVD730WFAddress", "KVD730LANMAC",
    "KVD730BTName"};

Result Press(PeerWindow& session, const QByteArray& button, bool readFirst,
             const quillset::test::Behaviour& behaviour) {
    if (readFirst)
        session.window->Click("GetSettings");
    session.EnterBarcode();
    const std::size_t connection = session.ConnectionBytes();
    quillset::test::Behaviour armed = behaviour;
    if (behaviour.hostility != Hostility::Silent)
        armed.afterReplyBytes = connection;
    session.simulator.ClearTranscript();
    session.peer->Behave(armed);
    const FlashPausesPass pauses;
    session.window->Click(button.constData());
    Result result{session.window->StatusText(), session.window->StatusColour(), {}, session.Commands()};
    for (const QString& field : FieldsShown)
        result.fields << session.window->Text(qPrintable(field));
    return result;
}

} // namespace

// Lets Model be stored in a QVariant, which the model column of the test data and QFETCH rely on.
Q_DECLARE_METATYPE(Model)

class HostileWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Set once in initTestCase and handed to each PeerWindow; the file lives in the temporary
    // folder and goes with it.
    QString logoPath;

    // The buttons in two halves, so that each runs as a test of its own.
    enum class Half { Settings, Devices };
    static void Buttons(Half half) {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("readFirst");
        int index = 0;
        // Every button but Get Information is on a page that Get Information shows.
        const auto row = [&](const char* name, Model model, const char* button, bool readFirst = false) {
            if ((index++ < 9) == (half == Half::Settings))
                QTest::newRow(name) << model << QByteArray(button) << readFirst;
        };
        row("Get Information on a KVD-730", Model::KVD730, "GetSettings");
        row("Get Information on an RT-37", Model::RT37, "GetSettings");
        row("Get Information on an MVT-26", Model::MVT26, "GetSettings");
        row("Get Information on an SQT-90", Model::SQT90, "GetSettings");
        row("KVD-730 Set Settings", Model::KVD730, "KVD730SetSettings", true);
        row("RT-37 Set Settings", Model::RT37, "RT37SetSettings", true);
        row("WiFi Set Settings", Model::KVD730, "KVD730WFApply", true);
        row("Bluetooth Set Settings", Model::KVD730, "KVD730BTApply", true);
        row("Synchronize Clock", Model::KVD730, "SyncRTC");
        row("magnetic card Scan It!", Model::KVD730, "Scan", true);
        row("barcode Scan It!", Model::KVD730, "ScanBarcode", true);
        row("barcode Print It!", Model::KVD730, "PrintBarcode", true);
        row("SmartCard Reset It!", Model::KVD730, "SCReset", true);
        row("Mifare Read It!", Model::KVD730, "MFRead", true);
        row("Print Short Test", Model::KVD730, "PrintShortTest", true);
        row("Feed Forward", Model::MVT26, "FeedPaper", true);
        row("Generate Beep", Model::KVD730, "Beep", true);
        row("Turn Printer Off", Model::KVD730, "TurnOff", true);
        row("Load Logo", Model::KVD730, "LogoLoad", true);
        row("Print Current Logo", Model::RT37, "LogoPrint", true);
        row("Eerase Logo", Model::KVD730, "LogoErase", true);
    }

    void Run(Hostility hostility) {
        QFETCH(Model, model);
        QFETCH(QByteArray, button);
        QFETCH(bool, readFirst);
        if ((hostility == Hostility::Busy || hostility == Hostility::TwiceApart) &&
            (model == Model::MVT26 || model == Model::RT21))
            QSKIP("no link protocol, no busy frames and no header to repeat apart");
        // Both runs set the printer's clock to the same minute.
        const FixedWallClock wallClock({2024, 6, 16, 12, 30, 0});

        PeerWindow clean(model, logoPath);
        const Result expected = Press(clean, button, readFirst, {});
        QVERIFY2(expected.colour == Green, qPrintable(expected.status));

        PeerWindow bad(model, logoPath);
        quillset::test::Behaviour behaviour;
        behaviour.hostility = hostility;
        const Result result = Press(bad, button, readFirst, behaviour);
        std::printf("[ hostile  ] %s: %s\n", QTest::currentDataTag(), qPrintable(result.status));

        QVERIFY(!bad.window->Main().Busy());
        QVERIFY2(result.colour != Navy, "every operation ends on a final status text");
        if (result.status == expected.status) {
            QCOMPARE(result.colour, expected.colour);
            QVERIFY2(quillset::test::GotWhatACleanRunSends(expected.commands, result.commands),
                     quillset::test::BothRecords(expected.commands, result.commands).c_str());
            QCOMPARE(result.fields, expected.fields);
            return;
        }
        QVERIFY2(result.colour == Red || result.colour == Yellow, qPrintable(result.status));
        QVERIFY2(result.status != QStringLiteral("Status: Operation complete!"),
                 "no success after a failure");
        // Set Settings reads its backup first, and every reply of a header repeated apart is
        // damaged: without a whole backup nothing is written.
        if (hostility == Hostility::TwiceApart &&
            (button == "KVD730SetSettings" || button == "RT37SetSettings"))
            for (const std::string& command : result.commands)
                QVERIFY2(!command.starts_with("ESC ^") && !command.starts_with("ESC >") &&
                             !command.starts_with("ESC x"),
                         command.c_str());
        for (int i = 0; i < FieldsShown.size(); ++i) {
            const QString& shown = result.fields[i];
            const bool truthful =
                shown == expected.fields[i] || shown.isEmpty() || shown.contains("(not read)");
            QVERIFY2(truthful, qPrintable(FieldsShown[i] + ": " + shown));
        }
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // If a check fails in initTestCase, Qt Test does not run the test functions, so no logo
        // button is tried without its picture.
        QVERIFY(folder.isValid());
        QImage picture(64, 30, QImage::Format_RGB32);
        picture.fill(qRgb(0, 0, 0));
        logoPath = folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(picture.save(logoPath, "PNG"));
    }

    void hangsUpAfterConnectingInSettings_data() { Buttons(Half::Settings); }
    void hangsUpAfterConnectingInSettings() { Run(Hostility::HangUp); }
    void hangsUpAfterConnectingInDevices_data() { Buttons(Half::Devices); }
    void hangsUpAfterConnectingInDevices() { Run(Hostility::HangUp); }
    void answersBusyInSettings_data() { Buttons(Half::Settings); }
    void answersBusyInSettings() { Run(Hostility::Busy); }
    void answersBusyInDevices_data() { Buttons(Half::Devices); }
    void answersBusyInDevices() { Run(Hostility::Busy); }
    void repliesTwiceInSettings_data() { Buttons(Half::Settings); }
    void repliesTwiceInSettings() { Run(Hostility::Twice); }
    void repliesTwiceInDevices_data() { Buttons(Half::Devices); }
    void repliesTwiceInDevices() { Run(Hostility::Twice); }
    void repliesTwiceHeaderApartInSettings_data() { Buttons(Half::Settings); }
    void repliesTwiceHeaderApartInSettings() { Run(Hostility::TwiceApart); }
    void tricklesInSettings_data() { Buttons(Half::Settings); }
    void tricklesInSettings() { Run(Hostility::Trickle); }
    void tricklesInDevices_data() { Buttons(Half::Devices); }
    void tricklesInDevices() { Run(Hostility::Trickle); }
    void saysNothingInSettings_data() { Buttons(Half::Settings); }
    void saysNothingInSettings() { Run(Hostility::Silent); }
    void saysNothingInDevices_data() { Buttons(Half::Devices); }
    void saysNothingInDevices() { Run(Hostility::Silent); }

    // The WiFi password and the pairing key read back through a line that repeats what it carries:
    // the window's traffic view, its copy and its saved file hold no byte of them, and a reply
    // spliced from its copy ends nowhere but in "(not read)".
    void theTrafficViewShowsNoSecretOfADoubledReply_data() {
        QTest::addColumn<int>("hostility");
        QTest::newRow("whole") << static_cast<int>(Hostility::Twice);
        QTest::newRow("header apart") << static_cast<int>(Hostility::TwiceApart);
    }
    void theTrafficViewShowsNoSecretOfADoubledReply() {
        QFETCH(int, hostility);
        const QString password = QStringLiteral("Zq9WvXk7sec");
        PeerWindow session(Model::KVD730, logoPath, [&](quillset::sim::PrinterConfig& config) {
            (*config.info.wifi)[9] = "4";
            (*config.info.wifi)[11] = password.toStdString();
            (*config.info.bluetooth)[2] = "8642";
        });
        session.window->Main().ShowTrafficClick();
        quillset::TTrafficWindow* traffic = session.window->Main().TrafficWindow();
        QVERIFY(traffic);
        quillset::test::Behaviour behaviour;
        behaviour.hostility = static_cast<Hostility>(hostility);
        const Result result = Press(session, "GetSettings", false, behaviour);
        if (behaviour.hostility == Hostility::TwiceApart) {
            QVERIFY2(result.colour == Red, qPrintable(result.status));
            QCOMPARE(session.window->Text("KVD730WFPassword"), QString());
        }
        traffic->Model().AddPending();
        const QString path = folder.filePath(QStringLiteral("traffic-%1.txt").arg(hostility));
        QTimer::singleShot(0, [traffic, path] {
            auto* dialog = traffic->findChild<QFileDialog*>(QStringLiteral("TrafficSaveD"));
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        traffic->findChild<QPushButton*>(QStringLiteral("TrafficSave"))->click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString file = QString::fromUtf8(saved.readAll());
        QVERIFY(file.contains(QStringLiteral("settings block 6")) ||
                file.contains(QStringLiteral("damaged")));
        for (const QString& text : {traffic->ShownText(), file}) {
            QVERIFY2(!text.contains(password), qPrintable(text));
            for (int at = 0; at + 3 <= password.size(); ++at)
                QVERIFY2(
                    !text.contains(QString::fromLatin1(password.mid(at, 3).toLatin1().toHex(' ').toUpper())),
                    qPrintable(password.mid(at, 3) + QStringLiteral(" in\n") + text));
            QVERIFY2(!text.contains(QStringLiteral("38 36 34")) && !text.contains(QStringLiteral("36 34 32")),
                     qPrintable(text));
        }
    }

    // A feed the printer did not take leaves the button as it was: its next press must still do
    // what the paper has not done.
    void aFeedThePrinterDidNotTakeKeepsItsDirection() {
        PeerWindow session(Model::KVD730, logoPath);
        quillset::test::Behaviour busy;
        busy.hostility = Hostility::Busy;
        const Result result = Press(session, "FeedPaper", true, busy);
        QCOMPARE(
            result.status,
            QStringLiteral("Status: The printer did not take the forward feed: the printer stayed busy"));
        QCOMPARE(result.colour, Red);
        QCOMPARE(session.window->Control<QAbstractButton>("FeedPaper")->text(),
                 QStringLiteral("Feed Forward"));
        QVERIFY(session.window->Shown("FeedLines"));
    }
};

QTEST_MAIN(HostileWindowTest)
#include "HostileWindowTest.moc"
