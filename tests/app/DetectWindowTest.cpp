// Detect beside Get Information: the search for the printer on the chosen port, its progress
// and its Cancel, and the family and speed it selects.
#include "WindowFixture.h"
#include "link/Clock.h"
#include "support/SilentLine.h"

#include <QProgressDialog>
#include <QTimer>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

class DetectWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void selectsTheFamilyAndSpeedFound_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("chosenFamily");
        QTest::addColumn<QString>("chosenSpeed");
        QTest::addColumn<int>("connections");
        QTest::addColumn<QString>("found");
        // The chosen pair is tried first, then the likely speeds: the RT-37 is heard at the
        // second of them and confirmed by its own handshake.
        QTest::newRow("an RT-37 at 57600, MVT-26 at 1200 chosen")
            << Model::RT37 << 57600 << "MVT-26"
            << "1200 Bps" << 4 << "Found RT-37 at 57600 Bps";
        // What the operator chose (or the preferences restored) is right: one handshake.
        QTest::newRow("a KVD-730 at 9600, chosen so")
            << Model::KVD730 << 9600 << "KVD-630 / KVD-730 / RT-48/ZR-4400"
            << "9600 Bps" << 1 << "Found KVD-730 at 9600 Bps";
    }
    void selectsTheFamilyAndSpeedFound() {
        QFETCH(Model, model);
        QFETCH(int, speed);
        QFETCH(QString, chosenFamily);
        QFETCH(QString, chosenSpeed);
        QFETCH(int, connections);
        QFETCH(QString, found);
        SimulatedWindow demo(
            model, [speed](PrinterConfig& config) { config.speed = static_cast<std::uint32_t>(speed); });
        Window& window = *demo.window;
        window.List("Printer")->setCurrentText(chosenFamily);
        window.List("Speed")->setCurrentText(chosenSpeed);
        window.Click("Detect");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + found);
        QCOMPARE(window.StatusColour(), Green);
        QCOMPARE(window.List("Printer")->currentIndex(), quillset::sim::FamilyOf(model));
        QCOMPARE(window.List("Speed")->currentText(), QStringLiteral("%1 Bps").arg(speed));
        QCOMPARE(demo.simulator->Connections(), static_cast<std::size_t>(connections));
        // What was selected connects.
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    // Names as firmwares give them: an RT-37 is known by the "RT37" its name holds, and its own
    // family is selected, whose Setup page Get Information then shows; a name that fits no model
    // selects the family whose handshake answered it, in yellow, with the others to try.
    void selectsTheFamilyByTheNameAsItsFirmwareGivesIt_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("page");
        QTest::newRow("RT37 Printer") << Model::RT37 << "RT37 Printer" << 1 << "Found RT-37 at 115200 Bps"
                                      << "TabSetupRT37";
        QTest::newRow("Foo 9000") << Model::KVD730 << "Foo 9000" << 3
                                  << "Found an unknown model, \"Foo 9000\", at 115200 Bps; the KVD-630 / "
                                     "KVD-730 / RT-48/ZR-4400 handshake answered it. If its pages do not fit "
                                     "it, try RT-37"
                                  << "";
    }
    void selectsTheFamilyByTheNameAsItsFirmwareGivesIt() {
        QFETCH(Model, model);
        QFETCH(QString, name);
        QFETCH(int, family);
        QFETCH(QString, found);
        QFETCH(QString, page);
        SimulatedWindow demo(model, [&name](PrinterConfig& config) { config.name = name.toStdString(); });
        Window& window = *demo.window;
        window.List("Printer")->setCurrentIndex(3);
        window.Click("Detect");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + found);
        QCOMPARE(window.StatusColour(), page.isEmpty() ? Yellow : Green);
        QCOMPARE(window.List("Printer")->currentIndex(), family);
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QVERIFY(!window.VisibleTabs().contains(QStringLiteral("TabSetupKVD730")));
        if (!page.isEmpty())
            QVERIFY2(window.VisibleTabs().contains(page), qPrintable(window.VisibleTabs().join(u' ')));
    }

    // The progress dialog tells which pair is being tried, and its Cancel ends the search within
    // half a second.
    void cancelStopsTheSearchAtOnce() {
        const PreferenceStore store;
        const quillset::test::SilentLine line;
        QVERIFY(line.Ok());
        Window window(quillset::TStartOptions{QString::fromStdString(line.PortName()), 3});
        QString shownText;
        quillset::Millis cancelledAt = 0;
        QTimer cancel;
        cancel.setInterval(50);
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* dialog = window.Main().findChild<QProgressDialog*>(QStringLiteral("OperationProgress"));
            if (!dialog || !dialog->isVisible() || cancelledAt != 0)
                return;
            shownText = dialog->labelText();
            cancelledAt = quillset::NowMs();
            dialog->cancel();
        });
        cancel.start();
        window.Click("Detect");
        const quillset::Millis ended = quillset::NowMs();
        QVERIFY2(cancelledAt != 0, "the dialog shows once the search has taken two seconds");
        QVERIFY2(ended - cancelledAt <= 500, qPrintable(QString::number(ended - cancelledAt)));
        QVERIFY2(shownText.startsWith(QStringLiteral("Trying KVD-630 / KVD-730 / RT-48/ZR-4400 at ")),
                 qPrintable(shownText));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Detect cancelled"));
        QCOMPARE(window.StatusColour(), Yellow);
    }
};

QTEST_MAIN(DetectWindowTest)
#include "DetectWindowTest.moc"
