// The WiFi, LAN and Bluetooth groups and Synchronize Clock against the printer simulator: the
// bytes the printer receives, the fields that are refused, and what Get Information reads back.
#include "PauseRecorder.h"
#include "WindowFixture.h"
#include "support/FixedWallClock.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <string>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

// Needed for the printer model to be a column of the clock table.
Q_DECLARE_METATYPE(Model)

namespace {

using Bytes = std::vector<std::uint8_t>;

// A field is its identifier byte followed by the bare text, with neither length nor end mark:
// Field(4, "238C") is 04 32 33 38 43. Text that itself held such a low byte could not be told from
// the next field, hence the control characters refused further down.
Bytes Field(std::uint8_t identifier, const std::string& value) {
    Bytes field{identifier};
    field.insert(field.end(), value.begin(), value.end());
    return field;
}

// Joins ESC, the prefix, the fields in the order given and one closing NUL. With the prefix
// "yBTH:" and Field(3, "A") the result is 1B 79 42 54 48 3A 03 41 00.
Bytes Command(const std::string& prefix, std::initializer_list<Bytes> fields) {
    Bytes command{0x1B};
    command.insert(command.end(), prefix.begin(), prefix.end());
    for (const Bytes& field : fields)
        command.insert(command.end(), field.begin(), field.end());
    command.push_back(0x00);
    return command;
}

void Type(Window& window, const char* edit, const QString& text) {
    window.Control<QLineEdit>(edit)->setText(text);
}

// A spin box forces a value into its range without a word, so the values used here must lie within
// the page's limits.
void SetValue(Window& window, const char* spin, int value) {
    window.Control<QSpinBox>(spin)->setValue(value);
}

// Sets every field of the group that the command carries, so that a test does not depend on what
// the printer reported. The tests change single fields afterwards.
void EnterWifi(Window& window) {
    Type(window, "KVD730WFAddress", QStringLiteral("192.168.1.20"));
    Type(window, "KVD730WFMask", QStringLiteral("255.255.255.0"));
    window.Control<QCheckBox>("KVD730WFDHCP")->setChecked(false);
    SetValue(window, "KVD730WFPort", 9100);
    window.List("KVD730WFNetworkMode")->setCurrentIndex(0);
    SetValue(window, "KVD730WFIBSSChannel", 11);
    Type(window, "KVD730WFSSID", QStringLiteral("SHOP"));
    window.List("KVD730WFSecurity")->setCurrentIndex(0);
    SetValue(window, "KVD730WFKeyIndex", 1);
    Type(window, "KVD730WFPassword", QStringLiteral("secret"));
}

void EnterLan(Window& window) {
    Type(window, "KVD730LANAddress", QStringLiteral("10.1.2.3"));
    Type(window, "KVD730LANMask", QStringLiteral("255.0.0.0"));
    Type(window, "KVD730LANGateway", QStringLiteral("10.0.0.254"));
    SetValue(window, "KVD730LANPort", 10000);
}

// Every command of the network and Bluetooth groups.
std::size_t NetworkCommands(const SimulatedWindow& demo) {
    std::size_t count = 0;
    // Any further network command has to be added here, or invalidFieldSendsNothing would no
    // longer notice it being sent.
    for (const char* name : {"ESC yWAN:", "ESC yLAN:", "ESC yBTH:", "ESC pair=", "ESC pwd="})
        count += demo.CommandsNamed(name).size();
    return count;
}

// Gives empty bytes both when the command is missing and when it came more than once, so comparing
// the result with the expected command also proves that it was sent exactly once.
Bytes Only(const SimulatedWindow& demo, const char* name) {
    const auto commands = demo.CommandsNamed(name);
    return commands.size() == 1 ? commands.front().bytes : Bytes{};
}

// GS c with its fields "YY MM DD WW hh mm" and the NUL that ends them.
Bytes ClockCommand(const QString& fields) {
    // Fields such as "24 06 16 00 23 59" are 17 characters, which makes a command of 20 bytes with
    // the two in front and the NUL.
    Bytes command{0x1D, 'c'};
    const QByteArray text = fields.toLatin1();
    command.insert(command.end(), text.begin(), text.end());
    command.push_back(0x00);
    return command;
}

// "yyyy-MM-dd HH:mm:ss", read without a time zone so that no daylight saving change can move it.
quillset::WallTime WallTimeOf(const QString& moment) {
    // The first ten characters are the date, and the time starts at index 11, past the blank
    // between them.
    const QDate date = QDate::fromString(moment.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(moment.mid(11), QStringLiteral("HH:mm:ss"));
    // A slip in a table row ends the run here instead of setting the clock to a meaningless time.
    if (!date.isValid() || !time.isValid())
        qFatal("not a moment: %s", qPrintable(moment));
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

} // namespace

class NetworkClockTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void wifiSettingsGoOutInOneCommand_data() {
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("securityOn");
        QTest::addColumn<QString>("securityType");
        // The list's index is sent as field 9, and field 8 only says whether there is any
        // security: index 0 gives "0" and "0", index 4 gives "1" and "4".
        QTest::newRow("No security") << 0 << "0"
                                     << "0";
        QTest::newRow("WPA2 PSK") << 4 << "1"
                                  << "4";
    }
    void wifiSettingsGoOutInOneCommand() {
        QFETCH(int, security);
        QFETCH(QString, securityOn);
        QFETCH(QString, securityType);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        EnterWifi(window);
        // Has to follow EnterWifi, which puts the list back to its first entry.
        window.List("KVD730WFSecurity")->setCurrentIndex(security);
        window.Click("KVD730WFApply");

        const Bytes expected = Command(
            "yWAN:", {Field(1, "C0A80114"), Field(2, "FFFFFF00"), Field(3, "F"), Field(4, "238C"),
                      Field(5, "0"), Field(6, "B"), Field(7, "SHOP"), Field(8, securityOn.toStdString()),
                      Field(9, securityType.toStdString()), Field(10, "1"), Field(11, "secret")});
        QCOMPARE(Only(demo, "ESC yWAN:"), expected);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));

        // The fields still hold what was typed, so these checks show that the printer's answer
        // decodes to the same values and does not disturb them.
        window.Click("GetSettings");
        QCOMPARE(window.Text("KVD730WFAddress"), QStringLiteral("192.168.1.20"));
        QCOMPARE(window.Text("KVD730WFMask"), QStringLiteral("255.255.255.0"));
        QVERIFY(!window.Control<QCheckBox>("KVD730WFDHCP")->isChecked());
        QCOMPARE(window.Value("KVD730WFPort"), 9100);
        QCOMPARE(window.Value("KVD730WFIBSSChannel"), 11);
        QCOMPARE(window.Text("KVD730WFSSID"), QStringLiteral("SHOP"));
        QCOMPARE(window.List("KVD730WFSecurity")->currentIndex(), security);
        QCOMPARE(window.Text("KVD730WFPassword"), QStringLiteral("secret"));
    }

    void lanSettingsGoOutAndAreReadBack() {
        SimulatedWindow demo(Model::SQT90);
        demo.ReadPrinter();
        Window& window = *demo.window;
        EnterLan(window);
        // Replaces the 10000 from EnterLan; 9100 is the 238C of field 4 below.
        SetValue(window, "KVD730LANPort", 9100);
        window.Click("KVD730LANApply");
        QCOMPARE(Only(demo, "ESC yLAN:"), Command("yLAN:", {Field(1, "0A010203"), Field(2, "FF000000"),
                                                            Field(3, "0A0000FE"), Field(4, "238C")}));

        window.Click("GetSettings");
        QCOMPARE(window.Text("KVD730LANAddress"), QStringLiteral("10.1.2.3"));
        QCOMPARE(window.Text("KVD730LANMask"), QStringLiteral("255.0.0.0"));
        QCOMPARE(window.Text("KVD730LANGateway"), QStringLiteral("10.0.0.254"));
        QCOMPARE(window.Value("KVD730LANPort"), 9100);
        // Never entered by the test, so this value can only have come from the printer.
        QCOMPARE(window.Text("KVD730LANMAC"), QStringLiteral("00:1B:2C:3D:4E:5F"));
    }

    void invalidFieldSendsNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("WiFi address empty") << "KVD730WFApply"
                                            << "KVD730WFAddress"
                                            << ""
                                            << "IP Address is invalid";
        QTest::newRow("WiFi mask short") << "KVD730WFApply"
                                         << "KVD730WFMask"
                                         << "255.255.0"
                                         << "Mask is invalid";
        QTest::newRow("WiFi group of 300") << "KVD730WFApply"
                                           << "KVD730WFAddress"
                                           << "192.168.1.300"
                                           << "IP Address is invalid";
        QTest::newRow("LAN address empty") << "KVD730LANApply"
                                           << "KVD730LANAddress"
                                           << ""
                                           << "IP Address is invalid";
        QTest::newRow("LAN mask of 256") << "KVD730LANApply"
                                         << "KVD730LANMask"
                                         << "256.0.0.0"
                                         << "Mask is invalid";
        QTest::newRow("LAN gateway empty") << "KVD730LANApply"
                                           << "KVD730LANGateway"
                                           << ""
                                           << "Gateway is invalid";
        // 0x08 is the identifier of the WiFi command's field 8, so the printer would take the rest
        // of the name for that field. The literal is split because a hex escape takes in every hex
        // digit that follows: "\x081" would be one character, 0x81.
        QTest::newRow("SSID with a field byte") << "KVD730WFApply"
                                                << "KVD730WFSSID"
                                                << "SHOP\x08"
                                                   "1"
                                                << "Network SSID must not contain control characters";
        QTest::newRow("password with a line break") << "KVD730WFApply"
                                                    << "KVD730WFPassword"
                                                    << "pass\nword"
                                                    << "Password must not contain control characters";
        // A NUL ends a command of this kind. It is joined on as a QChar because a plain literal
        // would be cut off at it.
        QTest::newRow("pairing key with a NUL") << "KVD730BTApply"
                                                << "KVD730Pair" << QString(QChar(0)) + "12"
                                                << "Pairing Key must not contain control characters";
        // 0x03 is the identifier under which the device name itself is sent, so the name would
        // break into two fields.
        QTest::newRow("device name with a field byte") << "KVD730BTApply"
                                                       << "KVD730BTName"
                                                       << "SHOP\x03"
                                                          "X"
                                                       << "Device Name must not contain control characters";
    }
    void invalidFieldSendsNothing() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The simulated KVD-730 has no LAN module; the SQT-90 has one and no WiFi.
        SimulatedWindow demo(button == QLatin1String("KVD730LANApply") ? Model::SQT90 : Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const MessageLog log;
        const PauseRecorder pauses;
        // Both groups are filled with valid values first and one field is spoilt last, so the
        // message can only be about that field.
        EnterWifi(window);
        EnterLan(window);
        // With DHCP on, the rows with a bad WiFi address or mask must still be refused.
        window.Control<QCheckBox>("KVD730WFDHCP")->setChecked(true);
        Type(window, qPrintable(edit), text);
        window.Click(qPrintable(button));

        // Exactly one message, so a second one about the same or another field fails as well.
        QCOMPARE(log.messages, QStringList{message});
        QCOMPARE(NetworkCommands(demo), std::size_t{0});
        // Checked before the port is opened: no connection at all, and no word of success.
        QVERIFY(demo.simulator->Transcript().empty());
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + message);
        QCOMPARE(window.StatusColour(), Red);
    }

    // The key column decides whether ESC pwd= is expected; the firmware column decides whether the
    // group can be used at all.
    void bluetoothSendsNameFromFirmware154_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("nameSent");
        QTest::newRow("153, empty key") << "153"
                                        << "" << false;
        QTest::newRow("154, empty key") << "154"
                                        << "" << true;
        QTest::newRow("154, with key") << "154"
                                       << "4321" << true;
    }
    void bluetoothSendsNameFromFirmware154() {
        QFETCH(QString, firmware);
        QFETCH(QString, key);
        QFETCH(bool, nameSent);
        SimulatedWindow demo(Model::KVD730,
                             [&](PrinterConfig& config) { config.firmware = firmware.toStdString(); });
        demo.ReadPrinter();
        Window& window = *demo.window;
        // The group is offered with the Bluetooth settings block, which the firmware tells from 154.
        QCOMPARE(window.Control("KVD730BTApply")->isEnabled(), nameSent);
        // For firmware 153 the disabled button is the whole test; everything below needs the
        // group.
        if (!nameSent)
            return;
        const PauseRecorder pauses;
        // Unchecked, this is the '0' that ends ESC pair= below, and Get Information must bring it
        // back unchecked.
        window.Control<QCheckBox>("KVD730SavePair")->setChecked(false);
        Type(window, "KVD730Pair", key);
        Type(window, "KVD730BTName", QStringLiteral("COUNTER 2"));
        window.Click("KVD730BTApply");

        // Unlike the commands with fields, this one ends with its digit and has no closing NUL.
        QCOMPARE(Only(demo, "ESC pair="), (Bytes{0x1B, 'p', 'a', 'i', 'r', '=', '0'}));
        QCOMPARE(demo.CommandsNamed("ESC pwd=").size(), std::size_t{key.isEmpty() ? 0u : 1u});
        QCOMPARE(demo.CommandsNamed("ESC yBTH:").size(), std::size_t{nameSent ? 1u : 0u});
        // The one-second pause must come exactly once, whether or not a key was sent. The recorder
        // has to exist before the click to see it.
        QCOMPARE(pauses.Count(1000), 1L);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(Only(demo, "ESC yBTH:"), Command("yBTH:", {Field(3, "COUNTER 2")}));
        window.Click("GetSettings");
        QVERIFY(!window.Control<QCheckBox>("KVD730SavePair")->isChecked());
        // A key left empty is not sent: the printer keeps its own.
        if (!key.isEmpty())
            QCOMPARE(window.Text("KVD730Pair"), key);
        QCOMPARE(window.Text("KVD730BTName"), QStringLiteral("COUNTER 2"));
    }

    void synchronizeClockSendsTheComputersTime() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        QDateTime before;
        QDateTime after;
        // A minute that turns while the printer is set would leave two possible answers; try again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Every attempt starts from an empty record; otherwise a second click would leave two
            // clock commands, and Only would return nothing.
            demo.simulator->ClearTranscript();
            before = QDateTime::currentDateTime();
            window.Click("SyncRTC");
            after = QDateTime::currentDateTime();
            // The same minute before and after the click means that the time sent can be told from
            // the one taken before it.
            if (before.time().minute() == after.time().minute())
                break;
        }
        // Qt counts the days from Monday as 1 to Sunday as 7. The remainder by 7 turns Sunday into
        // 0 and leaves the others, so Sunday is sent as "00" and Saturday as "06".
        const QString expected =
            before.toString(QStringLiteral("yy MM dd ")) +
            QStringLiteral("%1 ").arg(before.date().dayOfWeek() % 7, 2, 10, QLatin1Char('0')) +
            before.toString(QStringLiteral("HH mm"));
        const Bytes sent = Only(demo, "GS c");
        // Skips the two bytes of GS c and leaves out the closing NUL: of 20 bytes, the 17 of text
        // from index 2 on are compared.
        QCOMPARE(QString::fromLatin1(reinterpret_cast<const char*>(sent.data()) + 2,
                                     static_cast<qsizetype>(sent.size()) - 3),
                 expected);
        // The printer starts the minute at its first second and reports that back.
        QCOMPARE(window.Text("RTC"), before.toString(QStringLiteral("yyyy/MM/dd HH:mm:00")));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    // The printer is set to the minute, the second is dropped, and the window shows what the
    // printer reports back: the minute started at its first second, the year from two digits.
    void synchronizeClockAtTheMomentsThatMatter_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        // Sunday is the day whose number has to wrap to 00, and the 58 seconds must be dropped,
        // not rounded up to midnight.
        QTest::newRow("Sunday 23:59:58") << Model::RT37 << "2024-06-16 23:59:58"
                                         << "24 06 16 00 23 59"
                                         << "2024/06/16 23:59:00";
        QTest::newRow("Monday 00:00:00") << Model::RT37 << "2024-06-17 00:00:00"
                                         << "24 06 17 01 00 00"
                                         << "2024/06/17 00:00:00";
        QTest::newRow("Saturday, last day of a month") << Model::KVD730 << "2024-08-31 18:45:30"
                                                       << "24 08 31 06 18 45"
                                                       << "2024/08/31 18:45:00";
        // Rounding up would carry into the next day, month and year at once; the minute has to
        // stay 23:59.
        QTest::newRow("last second of a year") << Model::KVD730 << "2024-12-31 23:59:59"
                                               << "24 12 31 02 23 59"
                                               << "2024/12/31 23:59:00";
        QTest::newRow("leap day") << Model::RT37 << "2024-02-29 08:05:30"
                                  << "24 02 29 04 08 05"
                                  << "2024/02/29 08:05:00";
        // 2000 is divisible by 400 and so has a leap day. Its two-digit year is "00", which must
        // keep its leading zero.
        QTest::newRow("leap day of a century year") << Model::RT37 << "2000-02-29 12:00:01"
                                                    << "00 02 29 02 12 00"
                                                    << "2000/02/29 12:00:00";
        // Only the last two digits of the year are sent, so the printer takes 2100 for 2000 and
        // the window shows that. The weekday is still worked out from the full year: 05, a Friday,
        // which 1 January 2100 is.
        QTest::newRow("first day of the next century") << Model::RT37 << "2100-01-01 00:00:00"
                                                       << "00 01 01 05 00 00"
                                                       << "2000/01/01 00:00:00";
    }
    void synchronizeClockAtTheMomentsThatMatter() {
        QFETCH(Model, model);
        QFETCH(QString, moment);
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        SimulatedWindow demo(model);
        demo.ReadPrinter();
        Window& window = *demo.window;
        // Put in place after the printer has been read and before the click that takes the time.
        // With the time fixed there is no need for the repeated attempts of the test above.
        const FixedWallClock clock(WallTimeOf(moment));
        window.Click("SyncRTC");

        QCOMPARE(Only(demo, "GS c"), ClockCommand(sent));
        QCOMPARE(window.Text("RTC"), shown);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void clockKeepsItsTextWhenThePrinterDoesNotAnswer() {
        // Leaves the simulated printer without a clock to report, so setting the time goes through
        // but reading it back gets no answer.
        SimulatedWindow demo(Model::RT37, [](PrinterConfig& config) { config.info.clock.reset(); });
        demo.ReadPrinter();
        Window& window = *demo.window;
        // A known text that differs from the present time, so that any overwriting, even by the
        // time just sent, would be seen.
        Type(window, "RTC", QStringLiteral("2024/06/14 09:30:00"));
        window.Click("SyncRTC");
        QCOMPARE(window.Text("RTC"), QStringLiteral("2024/06/14 09:30:00"));
        // The printer took the time but did not tell it back: that is no complete operation.
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Not read: the clock after setting (the printer sent no answer)"));
        QCOMPARE(window.StatusColour(), Red);
    }
};

QTEST_MAIN(NetworkClockTest)
#include "NetworkClockTest.moc"
