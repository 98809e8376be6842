// Get Information against the printer simulator: the settings it reads into the setup pages,
// and what it asks each printer for.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <set>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

Q_DECLARE_METATYPE(Model)

namespace {

// Numbers of the registers the printer was asked for.
std::set<int> RegistersAsked(const SimulatedWindow& demo) {
    std::set<int> numbers;
    for (const auto& command : demo.CommandsNamed("GS )")) {
        // The first two bytes are the command itself, so the text starts at the register number.
        // std::stoi reads the leading digits and stops at the first other character. It throws if
        // no digit is there, so a malformed request fails the test. Repeated requests for one
        // register collapse in the set.
        const std::string text(command.bytes.begin() + 2, command.bytes.end());
        numbers.insert(std::stoi(text));
    }
    return numbers;
}

// Digits of the settings blocks the printer was asked for.
std::set<char> BlocksAsked(const SimulatedWindow& demo) {
    std::set<char> digits;
    for (const auto& command : demo.CommandsNamed("ESC s"))
        digits.insert(static_cast<char>(command.bytes.at(2)));
    return digits;
}

} // namespace

// Each test builds its own SimulatedWindow, whose lambda alters the simulated printer's
// configuration, then presses GetSettings and compares the controls or the recorded commands.
// Whatever the lambda leaves alone keeps the simulator's default, and some expected values below
// rest on those defaults.
class GetInformationSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the QStandardPaths locations to separate test folders, so a run does not
    // touch the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Fills the page from a full set of registers and checks two things: each control shows the
    // value it should, and filling it emits none of the signals that stand for an operator's edit.
    void rt37SettingsFillTheSetupPageWithoutRunningHandlers() {
        SimulatedWindow demo(Model::RT37, [](PrinterConfig& config) {
            config.info.registers = {{0, 0b00101}, {1, 5},  {2, 0},  {3, 1},   {4, 0},  {5, 17},  {6, 1},
                                     {16, 0x85},   {17, 3}, {30, 1}, {31, 44}, {32, 0}, {33, 30}, {99, 4}};
            config.speed = 57600;
        });
        Window& window = *demo.window;
        // The window's speed has to match the 57600 the simulator is set to. Index 6 is that
        // entry, as index 5 is 38400 in the KVD switch test.
        window.List("Speed")->setCurrentIndex(6);
        // The spies are attached after the window is built and before the click, so they count
        // only what reading the settings emits.
        QSignalSpy optionChanges(window.CheckList("RT37Setup"), &QListWidget::itemChanged);
        QSignalSpy supportChanges(window.CheckList("Support"), &QListWidget::itemChanged);
        // Qt emits activated for a user's choice and not for setCurrentIndex, so a count here
        // would mean that the code raised the signal itself.
        QSignalSpy profileChoices(window.List("RT37Predefined"), &QComboBox::activated);
        window.Click("GetSettings");

        // Rows that must be ticked. Rows 0 to 4 come from register 0: bit 0 turns sound on, while
        // bits 1 to 4 each disable a beep and so read inverted. With 0b00101, bit 0 ticks row 0,
        // bit 2 clears row 2, and the clear bits 1, 3 and 4 leave rows 1, 3 and 4 ticked.
        const std::set<int> options{0, 1, 3, 4, 5, 7, 9, 11, 12, 13};
        // Goes through all sixteen rows, not just the expected ones, so that a row ticked by
        // mistake fails as well. The message gives the row number.
        for (int row = 0; row < 16; ++row)
            QVERIFY2(window.Checked("RT37Setup", row) == options.contains(row),
                     qPrintable(QString::number(row)));
        // The four neighbouring rows alternate between on and off, so a mapping shifted by one row
        // would fail.
        QVERIFY(window.Checked("Support", 13));
        QVERIFY(!window.Checked("Support", 14));
        QVERIFY(window.Checked("Support", 15));
        QVERIFY(!window.Checked("Support", 16));
        QCOMPARE(window.List("RT37BarcodeType")->currentText(), QStringLiteral("Universal Reader"));
        QCOMPARE(window.List("RT37Predefined")->currentText(), QStringLiteral("RT-21 Emul"));
        // Each auto-off time spans two registers, high byte first: registers 30 and 31 give 1 *
        // 256 + 44 = 300, and 32 and 33 give 0 * 256 + 30 = 30. These are the reverse of the 30
        // and 300 shown when firmware is too old to be asked, so a skipped read cannot pass here.
        QCOMPARE(window.Value("RT37AutoOffTime"), 300);
        QCOMPARE(window.Value("RT37AutoOffUSB"), 30);
        QVERIFY(!window.Control<QSpinBox>("RT37AutoOffTime")->isReadOnly());
        QCOMPARE(window.List("RT37Intensity")->currentText(), QStringLiteral("100%"));
        QCOMPARE(window.List("RT37SerialSpeed")->currentText(), QStringLiteral("57600 bps"));
        QCOMPARE(optionChanges.count(), 0);
        QCOMPARE(supportChanges.count(), 0);
        QCOMPARE(profileChoices.count(), 0);
    }

    void rt37OptionsEnableTheirDependentItems_data() {
        QTest::addColumn<int>("sound");
        QTest::addColumn<int>("protocolAutoactive");
        QTest::addColumn<int>("usbA");
        QTest::addColumn<int>("usbB");
        QTest::addColumn<QList<int>>("enabled");
        // Bit 0 of the sound register is clear and its four beep-disable bits are set. The
        // autoactive register works the other way round from the rest: 1 belongs to this row and 0
        // to the next. Only the four items that depend on no other setting stay enabled.
        QTest::newRow("masters off") << 0b11110 << 1 << 0 << 0 << QList<int>{0, 6, 7, 12};
        QTest::newRow("masters on") << 1 << 0 << 1 << 1
                                    << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    }
    void rt37OptionsEnableTheirDependentItems() {
        QFETCH(int, sound);
        QFETCH(int, protocolAutoactive);
        QFETCH(int, usbA);
        QFETCH(int, usbB);
        QFETCH(QList<int>, enabled);
        // Only the four master registers are overwritten; the others keep the simulator's
        // defaults, since the enabled state under test does not depend on them.
        SimulatedWindow demo(Model::RT37, [&](PrinterConfig& config) {
            config.info.registers[0] = sound;
            config.info.registers[4] = protocolAutoactive;
            config.info.registers[16] = usbA;
            config.info.registers[17] = usbB;
        });
        demo.window->Click("GetSettings");
        QListWidget* options = demo.window->CheckList("RT37Setup");
        // An item counts as enabled when the operator can tick it, which is the
        // ItemIsUserCheckable flag, whatever its current check state.
        for (int row = 0; row < options->count(); ++row)
            QVERIFY2(options->item(row)->flags().testFlag(Qt::ItemIsUserCheckable) == enabled.contains(row),
                     qPrintable(QString::number(row)));
        // A greyed item keeps its state: with sound off, all four beeps read as disabled in the printer.
        if (sound == 0b11110)
            QVERIFY(!demo.window->Checked("RT37Setup", 1));
    }

    // The rows lie around two limits: the auto-off registers are asked for at 127 but not at 125,
    // and the scanner registers at 128 but not at 127.
    void rt37FirmwareDecidesWhatIsAsked_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("autoOffRead");
        QTest::addColumn<bool>("scannerRead");
        QTest::newRow("125") << "125" << false << false;
        QTest::newRow("127") << "127" << true << false;
        QTest::newRow("128") << "128" << true << true;
    }
    void rt37FirmwareDecidesWhatIsAsked() {
        QFETCH(QString, firmware);
        QFETCH(bool, autoOffRead);
        QFETCH(bool, scannerRead);
        SimulatedWindow demo(Model::RT37,
                             [&](PrinterConfig& config) { config.firmware = firmware.toStdString(); });
        Window& window = *demo.window;
        window.Click("GetSettings");
        const std::set<int> asked = RegistersAsked(demo);
        // The four auto-off registers go together: all of them are asked for or none is. The same
        // holds for the two scanner registers below.
        for (const int number : {30, 31, 32, 33})
            QCOMPARE(asked.contains(number), autoOffRead);
        for (const int number : {5, 6})
            QCOMPARE(asked.contains(number), scannerRead);
        QCOMPARE(window.Control("RT37BarcodeType")->isEnabled(), scannerRead);
        for (const char* name : {"RT37AutoOffTime", "RT37AutoOffUSB"})
            QCOMPARE(window.Control<QSpinBox>(name)->isReadOnly(), !autoOffRead);
        // Without a read the fields hold fixed values and are read-only. With a read they follow
        // the simulator's defaults, which this test does not set, so they are not compared.
        if (!autoOffRead) {
            QCOMPARE(window.Value("RT37AutoOffTime"), 30);
            QCOMPARE(window.Value("RT37AutoOffUSB"), 300);
        }
    }

    void kvd730WithFirmware150ReadsOnlyTheGeneralBlock() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            config.firmware = "150";
            // The lists turn their codes into texts, while the fifth value, 25, arrives unchanged
            // in KVD730AutoOffTime.
            config.info.general = quillset::sim::KvdGeneralSettings{2, 9, 5, 1, 25, 34};
        });
        Window& window = *demo.window;
        window.Click("GetSettings");
        // The sets must be equal, so one block too many fails just like a missing one. The default
        // firmware is also asked for blocks 5 and 6, as the test of the unlisted model shows.
        QCOMPARE(BlocksAsked(demo), (std::set<char>{'1', '4'}));
        QVERIFY(window.VisibleTabs().contains("TabSetupKVD730"));
        QCOMPARE(window.List("KVD730Country")->currentText(), QStringLiteral("Germany"));
        QCOMPARE(window.List("KVD730Codepage")->currentText(), QStringLiteral("Russian (866)"));
        QCOMPARE(window.List("KVD730Intensity")->currentText(), QStringLiteral("140%"));
        QCOMPARE(window.List("KVD730PrintSpeed")->currentText(), QStringLiteral("50 mm/s (2.0 inch/s)"));
        QCOMPARE(window.Value("KVD730AutoOffTime"), 25);
        for (const char* group : {"GKVD730BT", "GKVD730WF", "GKVD730LAN"})
            QVERIFY2(!window.Control(group)->isEnabled(), group);
    }

    void kvdSwitchesAndSpeedComeFromTheConnection() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            // Byte 2 holds the first three switches and byte 3 the following ones, lowest bit
            // first. 0x05 has bits 0 and 2 set, giving rows 0 and 2; 0x41 has bits 0 and 6 set,
            // giving rows 3 + 0 = 3 and 3 + 6 = 9. Rows count from 0, so SW10 is row 9.
            config.featureBytes[2] = 0x05; // SW1, SW3
            config.featureBytes[3] = 0x41; // SW4, SW10
            config.speed = 38400;
        });
        Window& window = *demo.window;
        window.List("Speed")->setCurrentIndex(5);
        window.Click("GetSettings");
        const std::set<int> on{0, 2, 3, 9};
        for (int row = 0; row < 10; ++row)
            QVERIFY2(window.Checked("KVD730Setup", row) == on.contains(row),
                     qPrintable(QString::number(row)));
        QCOMPARE(window.List("KVD730SerialSpeed")->currentText(), QStringLiteral("38400 bps"));
    }

    void modelOutsideTheListGetsNoSetupPageButItsBlocksAreRead() {
        // Only the name changes; the simulator still answers as a KVD-730. So the blocks are
        // requested and KVD730WFSSID is filled although its page stays hidden.
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) { config.name = "KVD-990 Prototype"; });
        Window& window = *demo.window;
        window.Click("GetSettings");
        QVERIFY(!window.VisibleTabs().contains("TabSetupKVD730"));
        QCOMPARE(BlocksAsked(demo), (std::set<char>{'1', '4', '5', '6'}));
        QCOMPARE(window.Text("KVD730WFSSID"), QStringLiteral("QUILLSET"));
        QVERIFY(!window.Shown("RTC"));
    }

    void networkBlocksFillTheirGroups() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            config.info.lan = quillset::sim::SettingsFields{
                {1, "C0A8000A"}, {2, "FFFFFF00"}, {3, "C0A80001"}, {4, "238C"}, {5, "00:1B:2C:3D:4E:5F"}};
            config.info.bluetooth = quillset::sim::SettingsFields{{1, "1"}, {2, "4711"}, {3, "FRONT DESK"}};
        });
        Window& window = *demo.window;
        window.Click("GetSettings");
        for (const char* group : {"GKVD730BT", "GKVD730WF", "GKVD730LAN"})
            QVERIFY2(window.Control(group)->isEnabled(), group);
        QCOMPARE(window.Text("KVD730LANAddress"), QStringLiteral("192.168.0.10"));
        QCOMPARE(window.Text("KVD730LANMask"), QStringLiteral("255.255.255.0"));
        QCOMPARE(window.Text("KVD730LANGateway"), QStringLiteral("192.168.0.1"));
        QCOMPARE(window.Value("KVD730LANPort"), 9100);
        QCOMPARE(window.Text("KVD730LANMAC"), QStringLiteral("00:1B:2C:3D:4E:5F"));
        QVERIFY(window.Control<QCheckBox>("KVD730SavePair")->isChecked());
        QCOMPARE(window.Text("KVD730Pair"), QStringLiteral("4711"));
        QCOMPARE(window.Text("KVD730BTName"), QStringLiteral("FRONT DESK"));
        // The WiFi block is not configured here, so these three values are the simulator's
        // defaults.
        QCOMPARE(window.Text("KVD730WFAddress"), QStringLiteral("192.168.0.20"));
        QVERIFY(window.Control<QCheckBox>("KVD730WFDHCP")->isChecked());
        QCOMPARE(window.Value("KVD730WFPort"), 10000);
    }

    void wifiBlockChangesOnlyTheFieldsItCarries() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            // This replaces the whole default block, so the printer sends fields 1 and 7 alone.
            // C0A80114 reads as 192.168.1.20.
            config.info.wifi = quillset::sim::SettingsFields{{1, "C0A80114"}, {7, "SHOP"}};
        });
        Window& window = *demo.window;
        // These values are put in before the read and belong to fields the block leaves out. They
        // must survive the click; the port 9100 also differs from the simulator's default of
        // 10000, so a default slipping in would show.
        window.Control<QLineEdit>("KVD730WFMask")->setText(QStringLiteral("255.0.0.0"));
        window.Control<QSpinBox>("KVD730WFPort")->setValue(9100);
        window.Control<QCheckBox>("KVD730WFDHCP")->setChecked(true);
        window.Control<QLineEdit>("KVD730WFPassword")->setText(QStringLiteral("secret"));
        window.List("KVD730WFSecurity")->setCurrentIndex(4);
        window.Click("GetSettings");
        QCOMPARE(window.Text("KVD730WFAddress"), QStringLiteral("192.168.1.20"));
        QCOMPARE(window.Text("KVD730WFSSID"), QStringLiteral("SHOP"));
        QCOMPARE(window.Text("KVD730WFMask"), QStringLiteral("255.0.0.0"));
        QCOMPARE(window.Value("KVD730WFPort"), 9100);
        QVERIFY(window.Control<QCheckBox>("KVD730WFDHCP")->isChecked());
        QCOMPARE(window.Text("KVD730WFPassword"), QStringLiteral("secret"));
        QCOMPARE(window.List("KVD730WFSecurity")->currentIndex(), 4);
    }

    void emptyWifiFieldsClearTheirControls() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            // A field that is present but empty is not the same as a missing one: the previous
            // test keeps the control's value, this one expects it to be reset.
            config.info.wifi =
                quillset::sim::SettingsFields{{1, ""}, {4, ""}, {6, ""}, {7, ""}, {9, ""}, {10, ""}};
        });
        Window& window = *demo.window;
        window.Control<QLineEdit>("KVD730WFAddress")->setText(QStringLiteral("10.0.0.1"));
        window.Control<QSpinBox>("KVD730WFIBSSChannel")->setValue(7);
        window.Control<QSpinBox>("KVD730WFKeyIndex")->setValue(3);
        window.List("KVD730WFSecurity")->setCurrentIndex(2);
        window.Control<QLineEdit>("KVD730WFSSID")->setText(QStringLiteral("OLD"));
        window.Click("GetSettings");
        // The dots are removed first, so an address field that shows only its separators still
        // counts as empty.
        QCOMPARE(window.Text("KVD730WFAddress").remove(QLatin1Char('.')), QString());
        // A spin box has a number even when it looks blank, so the port is checked by its text and
        // not by its value.
        QCOMPARE(window.Control<QSpinBox>("KVD730WFPort")->text(), QString());
        // Channel and key index fall back to 1 and the security list to its first entry, from the
        // 7, 3 and 2 set above.
        QCOMPARE(window.Value("KVD730WFIBSSChannel"), 1);
        QCOMPARE(window.Value("KVD730WFKeyIndex"), 1);
        QCOMPARE(window.List("KVD730WFSecurity")->currentIndex(), 0);
        QCOMPARE(window.Text("KVD730WFSSID"), QString());
    }
};

QTEST_MAIN(GetInformationSettingsTest)
#include "GetInformationSettingsTest.moc"
