// What Set Settings stores beyond what the page sends: a new serial speed, which the printer takes
// up at once and the window follows, and the print state every connection sets, which a store
// keeps and the status tip names.
#include "PauseRecorder.h"
#include "WindowFixture.h"

#include <QSpinBox>
#include <algorithm>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

constexpr int Speed57600 = 6;
constexpr int Speed115200 = 7;

} // namespace

class SetupStoresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The printer takes up a new speed at once; the port follows it, so the self-test goes at the
    // new speed and is printed, the Speed list shows it, and the next Get Information and Detect
    // find the printer there. A demonstration printer keeps the speed it is given too.
    void aSpeedChangeEndsGreenWithTheSpeedListAtTheNewSpeed_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<bool>("demonstration");
        QTest::addColumn<QString>("speedList");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("found");
        QTest::newRow("RT-37") << Model::RT37 << false << "RT37SerialSpeed"
                               << "RT37SetSettings"
                               << "Found RT-37 at 57600 Bps";
        QTest::newRow("KVD-730") << Model::KVD730 << false << "KVD730SerialSpeed"
                                 << "KVD730SetSettings"
                                 << "Found KVD-730 at 57600 Bps";
        QTest::newRow("KVD-730 in a demonstration") << Model::KVD730 << true << "KVD730SerialSpeed"
                                                    << "KVD730SetSettings"
                                                    << "Found KVD-730 at 57600 Bps";
    }
    void aSpeedChangeEndsGreenWithTheSpeedListAtTheNewSpeed() {
        QFETCH(Model, model);
        QFETCH(bool, demonstration);
        QFETCH(QString, speedList);
        QFETCH(QString, button);
        QFETCH(QString, found);
        SimulatedWindow demo(
            model, [demonstration](PrinterConfig& config) { config.followHostSpeed = demonstration; });
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        window.List(qPrintable(speedList))->setCurrentIndex(Speed57600);
        window.Click(qPrintable(button));

        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Operation complete! Stored 57600 Bps; the Speed list now shows it"));
        QCOMPARE(window.StatusColour(), Green);
        QCOMPARE(window.List("Speed")->currentText(), QStringLiteral("57600 Bps"));
        QCOMPARE(demo.simulator->Config().speed, 57600u);
        QVERIFY(window.StatusTip().contains(QStringLiteral("The printer now runs at 57600 Bps")));
        const auto paper = demo.simulator->Paper();
        QVERIFY(std::any_of(paper.begin(), paper.end(),
                            [](const auto& line) { return line.text == "SELF TEST"; }));

        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        window.Click("Detect");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + found);
    }

    // A store keeps the print state every connection sets along with what the page sent: the
    // status tip says which stored settings that sets, and to what, when the page sends none.
    void theStatusTipNamesWhatTheStoreKeptUnasked_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<int>("value"); // the line spacing, or the density's index; -1 none
        QTest::addColumn<QString>("tip");
        QTest::newRow("KVD line spacing 0") << Model::KVD730 << 0
                                            << "The store command also keeps the line spacing 28 that every "
                                               "connection sets; choose it on the page to keep another.";
        QTest::newRow("KVD line spacing 40") << Model::KVD730 << 40 << "";
        QTest::newRow("RT-37 without a density")
            << Model::RT37 << -1
            << "The store command also keeps the density 100% that every "
               "connection sets; choose it on the page to keep another.";
        QTest::newRow("RT-37 at 150%") << Model::RT37 << 5 << "";
    }
    void theStatusTipNamesWhatTheStoreKeptUnasked() {
        QFETCH(Model, model);
        QFETCH(int, value);
        QFETCH(QString, tip);
        SimulatedWindow demo(model);
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.Click("GetSettings");
        const bool kvd = model == Model::KVD730;
        if (kvd)
            window.Control<QSpinBox>("KVD730Linespace")->setValue(value);
        else
            window.List("RT37Intensity")->setCurrentIndex(value);
        window.List(kvd ? "KVD730SerialSpeed" : "RT37SerialSpeed")->setCurrentIndex(Speed115200);
        window.Click(kvd ? "KVD730SetSettings" : "RT37SetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(window.StatusTip(), tip);
        const quillset::sim::InformationConfig stored = demo.simulator->Config().info;
        if (kvd)
            QCOMPARE(stored.general->lineSpacing, value == 0 ? 28 : value);
        else
            QCOMPARE(stored.rt37Density, value < 0 ? 3 : value);
    }
};

QTEST_MAIN(SetupStoresTest)
#include "SetupStoresTest.moc"
