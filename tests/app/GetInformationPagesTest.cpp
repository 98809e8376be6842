// Get Information against the printer simulator: the pages and controls it shows for each
// printer, and the texts of the General page.
#include "WindowFixture.h"

#include <QSpinBox>
#include <set>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

// Each test builds its own SimulatedWindow for one printer model, presses the GetSettings button
// and compares the widgets, looked up by object name, with what that printer should produce. A
// test that needs a special printer passes a callback that alters the PrinterConfig; one that
// needs a certain starting state sets the widgets before the click. The checks follow the click
// directly, so they rely on the reading being finished when Click returns. Functions ending in
// _data supply the rows of the test of the same name, and each QFETCH must match a column in name
// and type; declaring Model as a metatype lets it be such a column.
Q_DECLARE_METATYPE(Model)

class GetInformationPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Test mode points Qt's standard locations at separate test
    // folders, so the windows do not touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The flags are columns of their own because the pages do not imply them: RT-48 and SQT-90
    // show the same pages, yet only the SQT-90 has a clock.
    void showsThePagesOfThePrinter_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<bool>("clock");
        QTest::addColumn<bool>("scanner");
        QTest::addColumn<bool>("universalReader");
        // Object names of the pages. The lists are compared as a whole, so each row must give its
        // pages in the order VisibleTabs returns them.
        const QString info = "TabInfo", rt37 = "TabSetupRT37", kvd = "TabSetupKVD730", msr = "TabMSR",
                      barcode = "TabBarcode", smartCard = "TabSmartCard", mifare = "TabMifare",
                      misc = "TabMisc";
        QTest::newRow("RT-21") << Model::RT21 << QStringList{info, msr, barcode, misc} << false << false
                               << false;
        QTest::newRow("RT-37") << Model::RT37
                               << QStringList{info, rt37, msr, barcode, smartCard, mifare, misc} << true
                               << true << true;
        QTest::newRow("MVT-26") << Model::MVT26 << QStringList{info, msr, barcode, misc} << false << false
                                << false;
        QTest::newRow("KVD-730") << Model::KVD730
                                 << QStringList{info, kvd, msr, barcode, smartCard, mifare, misc} << true
                                 << true << true;
        QTest::newRow("RT-48") << Model::RT48 << QStringList{info, kvd, barcode, smartCard, mifare, misc}
                               << false << false << true;
        QTest::newRow("SQT-90") << Model::SQT90 << QStringList{info, kvd, barcode, smartCard, mifare, misc}
                                << true << false << true;
    }
    void showsThePagesOfThePrinter() {
        QFETCH(Model, model);
        QFETCH(QStringList, tabs);
        QFETCH(bool, clock);
        QFETCH(bool, scanner);
        QFETCH(bool, universalReader);
        SimulatedWindow demo(model);
        const Window& window = *demo.window;
        demo.window->Click("GetSettings");
        // Checked first, so that a reading that failed is reported by its status text and not by a
        // missing page further down.
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(window.StatusColour(), Green);
        QCOMPARE(window.VisibleTabs(), tabs);
        QVERIFY(window.Shown("PInfo"));
        // Comparing with the flag tests both directions: the clock controls must show on a printer
        // with a clock and be hidden on one without.
        for (const char* name : {"LRTC", "RTC", "SyncRTC"})
            QCOMPARE(window.Shown(name), clock);
        QCOMPARE(window.Text("RTC").isEmpty(), !clock);
        // Tested for being enabled, not for being shown: every model in the rows has the barcode
        // page, even those without a scanner.
        QCOMPARE(window.Control("ScanBarcode")->isEnabled(), scanner);
        for (const char* name : {"URLed", "URGetInfo", "URInfo"})
            QCOMPARE(window.Shown(name), universalReader);
        QCOMPARE(window.Text("Name").contains(" UR: "), universalReader);
    }

    // What another family's printer answers to this family's commands is no reading of it: the
    // status line names its family, and nothing is read, filled or offered.
    void anotherFamilysPrinterFillsNothing_data() {
        QTest::addColumn<Model>("model");
        // Index to select in the Printer list, which is also the family number the status line
        // reports as the one asked for.
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("status");
        QTest::newRow("KVD-730 as RT-37")
            << Model::KVD730 << 1
            << QStringLiteral(
                   "Status: Wrong family: the printer identifies as KVD-730, of family 3 (KVD-630 / "
                   "KVD-730 / RT-48/ZR-4400), not 1 (RT-37)");
        QTest::newRow("RT-37 as KVD")
            << Model::RT37 << 3
            << QStringLiteral("Status: Wrong family: the printer identifies as RT-37, "
                              "of family 1 (RT-37), not 3 (KVD-630 / KVD-730 / "
                              "RT-48/ZR-4400)");
    }
    void anotherFamilysPrinterFillsNothing() {
        QFETCH(Model, model);
        QFETCH(int, family);
        QFETCH(QString, status);
        SimulatedWindow demo(model);
        // Replaces the selection the window was set up with, so that the printer's identity and
        // the chosen family disagree.
        demo.window->List("Printer")->setCurrentIndex(family);
        // The commands that connecting alone accounts for, kept as the yardstick for the last
        // check.
        const std::vector<std::string> connection = demo.ConnectionCommandNames();
        demo.window->Click("GetSettings");
        QCOMPARE(demo.window->StatusText(), status);
        QCOMPARE(demo.window->StatusColour(), Red);
        QCOMPARE(demo.window->VisibleTabs(), QStringList{"TabInfo"});
        QVERIFY(!demo.window->Shown("PInfo"));
        QCOMPARE(demo.window->Text("Name"), QString());
        QCOMPARE(demo.window->Text("Battery"), QString());
        // Equal lists mean that the exchange stopped once the connection was made: any reading
        // command sent after the mismatch would make the printer's list longer.
        QCOMPARE(demo.CommandNames(), connection);
    }

    void clockShowsThePrintersTime() {
        SimulatedWindow demo(Model::RT37, [](PrinterConfig& config) {
            // A leap day with one-digit month, minute and second: 24 must appear as 2024, and 2, 5
            // and 9 must be padded to 02, 05 and 09. The fourth value, 4, has no place in the
            // text.
            config.info.clock = quillset::sim::SimClock{24, 2, 29, 4, 13, 5, 9};
        });
        demo.window->Click("GetSettings");
        QCOMPARE(demo.window->Text("RTC"), QStringLiteral("2024/02/29 13:05:09"));
    }

    void supportListShowsTheFeaturesAndKeepsWhatNoFlagDecides() {
        SimulatedWindow demo(Model::RT21);
        QListWidget* support = demo.window->CheckList("Support");
        // Row 4 starts checked and must be cleared by the reading; row 3 starts unchecked and must
        // be set. The other rows must end as they are set here.
        for (const int row : {0, 4, 9, 13, 14, 15, 16})
            support->item(row)->setCheckState(Qt::Checked);
        demo.window->Click("GetSettings");
        // The RT-21 reports a magnetic stripe reader and firmware upgrade, nothing else.
        const std::set<int> checked{0, 3, 9, 13, 14, 15, 16};
        for (int row = 0; row < support->count(); ++row)
            QVERIFY2(demo.window->Checked("Support", row) == checked.contains(row),
                     qPrintable(QString::number(row)));
    }

    // Voltages are in tenths of a volt, so 74 reads 7.4V. A long serial is cut into groups of 3,
    // 6, 2 and 2 characters. With both serials empty the firmware decides the text: the MVT-26
    // rows differ only in that, and 139 leaves the serial blank while 150 gives "(not read)".
    void batteryNameAndSerialTexts_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("voltage");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("shortSerial");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QString>("battery");
        QTest::addColumn<QString>("name");
        QTest::newRow("charge from the RT-37 table, reader named")
            << Model::RT37 << "154" << 74 << "ABCDEFGHIJKLM"
            << "" << true << "7.4V, 50% remains"
            << "RT37 Mobile ver 154 Serial: ABC-DEFGHI-JK-LM UR: Universal Reader 2.10";
        // The leading zero must survive, so the version has to be shown as text and not as the
        // number 95.
        QTest::newRow("version below 100") << Model::RT37 << "095" << 70 << "ABCDEFGHIJKLM"
                                           << "" << false << "7.0V, 20% remains"
                                           << "RT37 Mobile ver 095 Serial: ABC-DEFGHI-JK-LM";
        QTest::newRow("version with a zero inside") << Model::RT37 << "105" << 68 << "ABCDEFGHIJKLM"
                                                    << "" << false << "6.8V, 10% remains"
                                                    << "RT37 Mobile ver 105 Serial: ABC-DEFGHI-JK-LM";
        // An empty long serial makes the window fall back to the short one, which is shown without
        // dashes.
        QTest::newRow("short serial when the long one fails") << Model::RT37 << "130" << 84 << ""
                                                              << "37004202" << false << "8.4V, 100% remains"
                                                              << "RT37 Mobile ver 130 Serial: 37004202";
        // Grouping stops where the characters run out: five give ABC-DE, with no dashes left over
        // for the empty groups.
        QTest::newRow("serial shorter than its groups") << Model::RT37 << "130" << 74 << "ABCDE"
                                                        << "" << false << "7.4V, 50% remains"
                                                        << "RT37 Mobile ver 130 Serial: ABC-DE";
        // Without a table the voltage stands alone: shown as a percentage it would look like a charge.
        QTest::newRow("no serial at all, no charge table") << Model::MVT26 << "139" << 70 << ""
                                                           << "" << false << "7.0V"
                                                           << "MVT-26 ver 139 Serial: ";
        // Asked and not answered is not read, never an empty serial number.
        QTest::newRow("serial not answered") << Model::MVT26 << "150" << 70 << ""
                                             << "" << false << "7.0V"
                                             << "MVT-26 ver 150 Serial: (not read)";
        QTest::newRow("no charge table on the KVD family") << Model::KVD730 << "215" << 78 << "ABCDEFGHIJKLM"
                                                           << "" << false << "7.8V"
                                                           << "KVD-730 ver 215 Serial: ABC-DEFGHI-JK-LM";
        // 6.8V is still given as 10% in a row above; 6.0V lies under that, so the text states a
        // bound instead of a figure.
        QTest::newRow("below the table's first entry") << Model::RT37 << "130" << 60 << "ABCDEFGHIJKLM"
                                                       << "" << false << "6.0V, below 10% remains"
                                                       << "RT37 Mobile ver 130 Serial: ABC-DEFGHI-JK-LM";
    }
    void batteryNameAndSerialTexts() {
        QFETCH(Model, model);
        QFETCH(QString, firmware);
        QFETCH(int, voltage);
        QFETCH(QString, serial);
        QFETCH(QString, shortSerial);
        QFETCH(bool, reader);
        QFETCH(QString, battery);
        QFETCH(QString, name);
        SimulatedWindow demo(model, [&](PrinterConfig& config) {
            config.firmware = firmware.toStdString();
            // The column is an int and is narrowed here, so a row's voltage must stay within 0 to
            // 255.
            config.info.voltage = static_cast<std::uint8_t>(voltage);
            config.info.serial = serial.toStdString();
            config.info.shortSerial = shortSerial.toStdString();
            // Set in every row, since the simulated RT-37 has a universal reader unless told
            // otherwise, and the name would then end with a "UR:" part.
            config.peripherals.universalReader.installed = reader;
        });
        demo.window->Click("GetSettings");
        QCOMPARE(demo.window->Text("Battery"), battery);
        QCOMPARE(demo.window->Text("Name"), name);
    }

    void readingClearsTheDevicePagesFirst() {
        // The RT-21 has no smart card, KVD or RT-37 setup page, so the values expected in those
        // controls come from the clearing and not from the printer's answers.
        SimulatedWindow demo(Model::RT21);
        Window& window = *demo.window;
        for (const char* name :
             {"Track1", "Track2", "Track3", "ScanBarType", "ScanBarData", "PrintBarData", "Reset", "MFInfo"})
            window.Control<QLineEdit>(name)->setText(QStringLiteral("old"));
        // Each of these values differs from the one expected after the reading; otherwise the
        // checks below would pass without any clearing.
        window.List("SCSlot")->setCurrentIndex(1);
        window.List("KVD730Codepage")->setCurrentIndex(4);
        window.List("RT37Predefined")->setCurrentIndex(3);
        window.Control<QSpinBox>("KVD730AutoOffTime")->setValue(45);
        window.Click("GetSettings");
        for (const char* name :
             {"Track1", "Track2", "Track3", "ScanBarType", "ScanBarData", "PrintBarData", "Reset", "MFInfo"})
            QVERIFY2(window.Text(name).isEmpty(), name);
        QCOMPARE(window.List("SCSlot")->currentIndex(), 0);
        // -1 is Qt's index for no selection: the code page is left unchosen, while the other two
        // lists return to their first entry.
        QCOMPARE(window.List("KVD730Codepage")->currentIndex(), -1);
        QCOMPARE(window.List("RT37Predefined")->currentIndex(), 0);
        QCOMPARE(window.Value("KVD730AutoOffTime"), 10);
    }

    // Needs a good reading first, so that there is something to keep, then a failed one, then
    // another good one to show that the mark is taken off again.
    void failedConnectionHidesThePagesAndKeepsWhatWasRead() {
        SimulatedWindow demo(Model::KVD730);
        Window& window = *demo.window;
        window.Click("GetSettings");
        const QString name = window.Text("Name");
        // With this entry selected the KVD-730 cannot be connected to. The ConnectionFailed check
        // makes sure that this is the failure being tested.
        window.List("Printer")->setCurrentIndex(0);
        window.Click("GetSettings");
        QVERIFY2(window.ConnectionFailed(), qPrintable(window.StatusText()));
        QCOMPARE(window.VisibleTabs(), QStringList{"TabInfo"});
        // The panel stays visible with the old name but is disabled, so the operator can still
        // read it without taking it for the current printer's.
        QVERIFY(window.Shown("PInfo"));
        QCOMPARE(window.Text("Name"), name);
        // The last printer's, and marked as such.
        QVERIFY(!window.Control("PInfo")->isEnabled());
        QVERIFY(window.Control("PInfo")->toolTip().contains(QStringLiteral("last printer")));
        // Back to the KVD-730's own family, so that the next reading succeeds and enables the
        // panel.
        window.List("Printer")->setCurrentIndex(3);
        window.Click("GetSettings");
        QVERIFY(window.Control("PInfo")->isEnabled());
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(GetInformationPagesTest)
#include "GetInformationPagesTest.moc"
