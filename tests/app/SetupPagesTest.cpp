// The RT-37 and KVD Setup pages against the printer simulator: the profiles and the enabling of
// options, what Set Settings sends and stores, and what Get Information reads back.
#include "PauseRecorder.h"
#include "WindowFixture.h"

#include <QSpinBox>
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

// The check list RT37Setup has 16 rows, so loops over it run from 0 to 15, and the row numbers
// used in the tests below are these zero-based positions.
constexpr int RT37Rows = 16;
constexpr int KvdSwitches = 10;
// Positions in the speed lists, not bit rates. The simulator's config.speed takes 38400 itself,
// and the command byte differs again: for this speed the RT-37 is sent 4 and the KVD 7.
constexpr int Speed38400 = 5;
constexpr int Speed115200 = 7;

using RegisterMap = QMap<int, int>;

// The value last written to each register, from the GS ) commands the printer received.
std::map<int, int> RegistersWritten(const SimulatedWindow& demo) {
    std::map<int, int> written;
    for (const auto& command : demo.CommandsNamed("GS )")) {
        // The two command bytes are skipped and the rest is read as decimal text, so "31 44"
        // becomes written[31] = 44.
        const std::string text(command.bytes.begin() + 2, command.bytes.end());
        const std::size_t blank = text.find(' ');
        // A command without a blank holds no value to record and is passed over. Text that does
        // not start with a number would make std::stoi throw.
        if (blank != std::string::npos)
            written[std::stoi(text.substr(0, blank))] = std::stoi(text.substr(blank + 1));
    }
    return written;
}

// Sets a check item as the operator's click does, firing the list's own signal.
void Toggle(Window& window, const char* list, int row, bool checked) {
    window.CheckList(list)->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// QComboBox emits activated() when a user picks an entry, not when code calls setCurrentIndex(),
// so the signal is emitted by hand. A test that needs the list's choice handler goes through here;
// one that only wants a value in place calls setCurrentIndex() directly.
void Choose(Window& window, const char* list, int index) {
    QComboBox* combo = window.List(list);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The commands of that name that came after the first one named `from`: what the handler sent,
// past what the connect itself sets up.
std::vector<quillset::sim::Command> CommandsAfter(const SimulatedWindow& demo, const std::string& from,
                                                  const std::string& name) {
    // Kept in a local so that the iterators below all belong to the same list.
    const auto commands = demo.simulator->Commands();
    // If no command has that name, this is the end iterator and the result is empty. A test
    // expecting nothing to be sent therefore also passes when `from` never arrived.
    auto command =
        std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.name == from; });
    std::vector<quillset::sim::Command> found;
    std::copy_if(command, commands.end(), std::back_inserter(found),
                 [&](const auto& c) { return c.name == name; });
    return found;
}

// A row counts as enabled when its check box can be clicked. The flag does not stop
// setCheckState(), so Toggle still changes a grey row.
bool Enabled(const Window& window, const char* list, int row) {
    return window.CheckList(list)->item(row)->flags().testFlag(Qt::ItemIsUserCheckable);
}

// Gives the whole state of the page as one value, so a comparison catches a row that is wrongly
// checked as well as one that is missing.
std::set<int> CheckedRows(const Window& window, const char* list) {
    std::set<int> rows;
    for (int row = 0; row < window.CheckList(list)->count(); ++row)
        if (window.Checked(list, row))
            rows.insert(row);
    return rows;
}

// Compares whole frames, so several commands given together match only when the printer got them
// as one frame, with nothing before or after them.
bool Received(const SimulatedWindow& demo, const std::vector<std::uint8_t>& bytes) {
    const auto transcript = demo.simulator->Transcript();
    return std::any_of(transcript.begin(), transcript.end(),
                       [&](const quillset::sim::Received& frame) { return frame.bytes == bytes; });
}

// The line must equal the text in full; a longer line that contains it does not count.
bool Printed(const SimulatedWindow& demo, const std::string& text) {
    const auto paper = demo.simulator->Paper();
    return std::any_of(paper.begin(), paper.end(),
                       [&](const quillset::sim::PaperLine& line) { return line.text == text; });
}

} // namespace

// Most tests build a SimulatedWindow, call ReadPrinter(), set controls, click a button and then
// look at both ends: the commands and configuration in the simulator, and the controls and status
// in the window. ReadPrinter() is expected to leave the command log empty, which the checks for
// "nothing sent" rely on. Tests of page logic alone use a plain Window without a printer.
// PauseRecorder counts the waits of a given length, which shows which steps were taken separately.
class SetupPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before the first test, so that the standard paths already point to Qt's test locations
    // when a window is built and the user's own files stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void profilesSetTheirOptionsAndSpeed_data() {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QList<int>>("checked"); // of the rows a profile decides
        QTest::addColumn<QString>("speed");
        QTest::newRow("Default") << 0 << QList<int>{1, 7, 10} << "115200 bps";
        QTest::newRow("Serial Only") << 1 << QList<int>{1} << "115200 bps";
        QTest::newRow("Palm Z22") << 2 << QList<int>{1, 7, 11} << "115200 bps";
        // An empty list is a case of its own: the profile has to clear each row it decides, and
        // with row 7 clear, row 8 must be grey.
        QTest::newRow("HP Ipaq 24xx") << 3 << QList<int>{} << "115200 bps";
        QTest::newRow("RT-21 Emul") << 4 << QList<int>{1, 5, 7, 9} << "57600 bps";
        QTest::newRow("FlPassive 9") << 5 << QList<int>{1, 5, 7, 9} << "9600 bps";
    }
    // Puts each row the profile decides into the opposite of its expected state, then chooses the
    // profile. It must both check and clear rows to pass, so a profile that only adds checks would
    // fail.
    void profilesSetTheirOptionsAndSpeed() {
        QFETCH(int, profile);
        QFETCH(QList<int>, checked);
        QFETCH(QString, speed);
        const PreferenceStore store;
        Window window;
        // Sound and beeps 2 and 4 as the operator left them; the profile must not touch them.
        for (int row = 0; row < RT37Rows; ++row) {
            // A profile decides row 1 and rows 5 to 15. For Default, with 1, 7 and 10 expected,
            // row 1 starts clear and row 5 starts checked. The undecided rows 0, 2, 3 and 4 get a
            // mixed pattern: even ones checked, row 3 clear.
            const bool decided = row == 1 || row >= 5;
            Toggle(window, "RT37Setup", row, decided ? !checked.contains(row) : row % 2 == 0);
        }
        // Comes after the toggles, because clicking a row can clear the chosen profile.
        Choose(window, "RT37Predefined", profile);

        std::set<int> expected(checked.begin(), checked.end());
        // Rows 0, 2 and 4 were checked by the pattern above and must survive; row 3 was clear and
        // must stay out of the set.
        expected.insert({0, 2, 4});
        QCOMPARE(CheckedRows(window, "RT37Setup"), expected);
        QCOMPARE(window.List("RT37SerialSpeed")->currentText(), speed);
        QCOMPARE(window.List("RT37Predefined")->currentIndex(), profile);
        QCOMPARE(Enabled(window, "RT37Setup", 5), true); // no profile autoactivates in protocol mode
        // Row 8 depends on row 7: it can be clicked only while row 7 is checked.
        QCOMPARE(Enabled(window, "RT37Setup", 8), checked.contains(7));
        QCOMPARE(Enabled(window, "RT37Setup", 13), false);
    }

    // Profile 4 checks row 5 and leaves it clickable. Checking row 6 by hand must then grey row 5
    // without clearing it, and drop the profile selection to -1. Set Settings afterwards has to
    // behave as for settings made by hand.
    void checkingProtocolAutoactiveGreysRawAndClearsTheProfile() {
        SimulatedWindow demo(Model::RT37, [](PrinterConfig& config) { config.firmware = "135"; });
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        Choose(window, "RT37Predefined", 4);
        Toggle(window, "RT37Setup", 6, true);
        // Profile 4 had put 57600 here. Going back to 115200 keeps a speed change out of this run,
        // which would alter the pauses counted at the end.
        window.List("RT37SerialSpeed")->setCurrentIndex(Speed115200);
        QVERIFY(!Enabled(window, "RT37Setup", 5));
        QVERIFY(window.Checked("RT37Setup", 5)); // a grey item keeps its state
        QCOMPARE(window.List("RT37Predefined")->currentIndex(), -1);

        // A marker set after the printer was read, so an unwanted write of the user text shows up
        // as a changed value.
        demo.simulator->Update([](PrinterConfig& config) { config.info.userText = "before"; });
        window.Click("RT37SetSettings");
        const std::map<int, int> written = RegistersWritten(demo);
        // Register 99 carries the profile number and is left out when no profile is selected.
        QVERIFY(!written.contains(99));
        QCOMPARE(written.at(3), 1); // still written while grey
        QCOMPARE(written.at(4), 1);
        // Firmware 135 stores a user text for a chosen profile; without a profile neither the
        // command nor the text may change anything.
        QVERIFY(demo.CommandsNamed("GS t").empty());
        QCOMPARE(demo.simulator->Config().info.userText, std::string("before"));
        QCOMPARE(pauses.Count(1500), 1L); // the store only
    }

    // Bit 0 is the sound, and bits 1 to 4 are set for beeps that are off, so the beep bits run
    // opposite to the check boxes. With no sound and no beep the value is 2 + 4 + 8 + 16 = 30;
    // turning the sound on adds 1 and gives 31.
    void soundRegisterEncodesBeepsAsOffBits_data() {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("beeps");
        QTest::addColumn<int>("value");
        QTest::newRow("sound and every beep") << true << true << 1;
        QTest::newRow("no sound, no beep") << false << false << 30;
        QTest::newRow("sound, no beep") << true << false << 31;
    }
    void soundRegisterEncodesBeepsAsOffBits() {
        QFETCH(bool, sound);
        QFETCH(bool, beeps);
        QFETCH(int, value);
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        Toggle(window, "RT37Setup", 0, sound);
        // Rows 1 to 4 are the beeps, and row n belongs to bit n of register 0.
        for (int row = 1; row <= 4; ++row)
            Toggle(window, "RT37Setup", row, beeps);
        window.Click("RT37SetSettings");
        QCOMPARE(RegistersWritten(demo).at(0), value);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void rt37SettingsWrittenAreReadBack_data() {
        QTest::addColumn<QList<int>>("options");
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("autoOff");
        QTest::addColumn<int>("usbAutoOff");
        QTest::addColumn<RegisterMap>("registers");
        // In register 0, row 0 is checked and rows 1, 3 and 4 are clear, giving 1 + 2 + 8 + 16 =
        // 27, or 0b11011. The times are split into a high and a low byte: 300 is 1 * 256 + 44 in
        // registers 30 and 31, and 65000 is 253 * 256 + 232 in registers 32 and 33.
        QTest::newRow("by hand") << QList<int>{0, 2, 6, 7, 8, 11, 12, 14, 15} << -1 << 3 << 300 << 65000
                                 << RegisterMap{{0, 0b11011}, {3, 0},  {4, 1},   {5, 32},   {16, 0x83},
                                                {17, 0b1101}, {30, 1}, {31, 44}, {32, 253}, {33, 232}};
        // Profile 4 checks rows 1, 5, 7 and 9. Row 1 clears bit 1 of register 0 while rows 2 to 4
        // stay off, giving 4 + 8 + 16 = 28. Row 5 shows as 1 in register 3, and register 99 holds
        // the profile number.
        QTest::newRow("a profile") << QList<int>{} << 4 << 0 << 0 << 1
                                   << RegisterMap{{0, 0b11100}, {3, 1},  {4, 0},  {5, 0},
                                                  {16, 0b101},  {17, 0}, {30, 0}, {31, 0},
                                                  {32, 0},      {33, 1}, {99, 4}};
    }
    // Checks the two directions separately: first the registers that were written against a fixed
    // table, then the page after Get Settings against the page as it stood before the write. A
    // matching mistake in writing and reading would thus still be caught by the table.
    void rt37SettingsWrittenAreReadBack() {
        QFETCH(QList<int>, options);
        QFETCH(int, profile);
        QFETCH(int, engine);
        QFETCH(int, autoOff);
        QFETCH(int, usbAutoOff);
        QFETCH(RegisterMap, registers);
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        // Brings all 16 rows to a known state, whatever the printer reported. This has to precede
        // the profile, since a later click on a row would clear it.
        for (int row = 0; row < RT37Rows; ++row)
            Toggle(window, "RT37Setup", row, options.contains(row));
        if (profile >= 0)
            Choose(window, "RT37Predefined", profile);
        window.List("RT37BarcodeType")->setCurrentIndex(engine);
        window.Control<QSpinBox>("RT37AutoOffTime")->setValue(autoOff);
        window.Control<QSpinBox>("RT37AutoOffUSB")->setValue(usbAutoOff);
        // Set after the profile, because choosing one also changes the speed.
        window.List("RT37SerialSpeed")->setCurrentIndex(Speed115200);
        // Taken after the profile has been applied, so that its rows are part of what must be read
        // back.
        const std::set<int> checked = CheckedRows(window, "RT37Setup");
        window.Click("RT37SetSettings");

        const std::map<int, int> written = RegistersWritten(demo);
        // The table names the registers of interest; others may be written without failing the
        // test. The message is the register number, which tells which entry was wrong.
        for (auto entry = registers.cbegin(); entry != registers.cend(); ++entry)
            QVERIFY2(written.contains(entry.key()) && written.at(entry.key()) == entry.value(),
                     qPrintable(QString::number(entry.key())));
        QCOMPARE(written.contains(99), profile >= 0);

        window.Click("GetSettings");
        QCOMPARE(CheckedRows(window, "RT37Setup"), checked);
        QCOMPARE(window.List("RT37BarcodeType")->currentIndex(), engine);
        QCOMPARE(window.Value("RT37AutoOffTime"), autoOff);
        QCOMPARE(window.Value("RT37AutoOffUSB"), usbAutoOff);
        if (profile >= 0)
            QCOMPARE(window.List("RT37Predefined")->currentIndex(), profile);
    }

    void profileIsPrintedOrStoredByFirmware_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("printed");
        QTest::newRow("134 prints the profile") << "134" << true;
        QTest::newRow("135 stores the user text") << "135" << false;
    }
    // The same profile takes two routes. Firmware 134 prints its name on paper and pauses once,
    // while 135 stores it as user text and pauses twice. Register 99 gets the profile number on
    // both.
    void profileIsPrintedOrStoredByFirmware() {
        QFETCH(QString, firmware);
        QFETCH(bool, printed);
        SimulatedWindow demo(Model::RT37,
                             [&](PrinterConfig& config) { config.firmware = firmware.toStdString(); });
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        Choose(window, "RT37Predefined", 1);
        window.List("RT37SerialSpeed")->setCurrentIndex(Speed115200);
        window.Click("RT37SetSettings");

        QCOMPARE(Printed(demo, "USE SETTINGS: Serial Only"), printed);
        const std::string userText = demo.simulator->Config().info.userText;
        // The text is compared byte for byte, so the two escape sequences and the padding after
        // the colon are part of the expected value.
        const std::string stored = std::string("\x1B\x20\x02Set for:      \x1B\x47\x31") + "Serial Only";
        // Works in both directions: on 134 the stored text must differ from this one, on 135 it
        // must equal it.
        QCOMPARE(userText == stored, !printed);
        QCOMPARE(pauses.Count(1500), printed ? 1L : 2L);
        QCOMPARE(RegistersWritten(demo).at(99), 1);
    }

    // Of the four cases, only 38400 chosen while connected at 115200 expects a speed command. The
    // others cover the same speed at both rates and another speed chosen from 38400.
    void rt37SpeedChangeGoesOutWithStoreAndSelfTest_data() {
        QTest::addColumn<int>("connectedSpeed");
        QTest::addColumn<int>("newSpeed");
        QTest::addColumn<bool>("changed");
        QTest::newRow("38400 from 115200") << Speed115200 << Speed38400 << true;
        QTest::newRow("38400 while at 38400") << Speed38400 << Speed38400 << false;
        QTest::newRow("9600 while at 38400") << Speed38400 << 3 << false;
        QTest::newRow("speed kept") << Speed115200 << Speed115200 << false;
    }
    // A speed change must travel in one frame with the store and the self-test. Without a change
    // those two are still sent, once each, but with a pause of 1500 between the steps.
    void rt37SpeedChangeGoesOutWithStoreAndSelfTest() {
        QFETCH(int, connectedSpeed);
        QFETCH(int, newSpeed);
        QFETCH(bool, changed);
        // The simulator needs the real bit rate, whereas the window's Speed list below needs the
        // index; both must describe the same speed.
        SimulatedWindow demo(Model::RT37, [connectedSpeed](PrinterConfig& config) {
            config.speed = connectedSpeed == Speed38400 ? 38400 : 115200;
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.List("Speed")->setCurrentIndex(connectedSpeed);
        window.List("RT37SerialSpeed")->setCurrentIndex(newSpeed);
        window.Click("RT37SetSettings");

        // The byte 4 is the speed code for 38400. Frame equality is the point here: the same three
        // commands sent one by one would not match.
        QCOMPARE(Received(demo, {0x1B, 'S', 0x04, 0x1B, '>', 0x00, 0x1B, 'T'}), changed);
        QCOMPARE(demo.CommandsNamed("ESC S").empty(), !changed);
        // These counts hold in both cases, so the joined frame must not be followed by a second
        // store or self-test.
        QCOMPARE(demo.CommandsNamed("ESC >").size(), std::size_t{1});
        QCOMPARE(demo.CommandsNamed("ESC T").size(), std::size_t{1});
        QCOMPARE(pauses.Count(1500), changed ? 0L : 1L);
    }

    // Index 3 is 100%, which the connect already sets, so sending it again is not expected. An
    // index of -1 means nothing is selected and must not reach the printer as a value.
    void rt37DensityIsSentOnlyWhenChanged_data() {
        QTest::addColumn<int>("density");
        QTest::addColumn<bool>("sent");
        QTest::newRow("100% is what the connect set") << 3 << false;
        QTest::newRow("150%") << 5 << true;
        QTest::newRow("no selection") << -1 << false;
    }
    void rt37DensityIsSentOnlyWhenChanged() {
        QFETCH(int, density);
        QFETCH(bool, sent);
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.List("RT37Intensity")->setCurrentIndex(density);
        window.List("RT37SerialSpeed")->setCurrentIndex(Speed115200);
        window.Click("RT37SetSettings");
        // Set Settings connects first, and that sets the density too. Looking past the first
        // register command leaves out that setup and keeps what the handler itself sent.
        const auto commands = CommandsAfter(demo, "GS )", "ESC Y");
        QCOMPARE(commands.size(), std::size_t{sent ? 1u : 0u});
        // Without this guard, front() would be called on an empty list in the cases where nothing
        // is sent.
        if (sent)
            QCOMPARE(commands.front().bytes.at(2), static_cast<std::uint8_t>(density));
    }

    // Starts from all rows checked, so the rows missing from the expected set, such as 5, 6 and 8,
    // must really have been cleared by the button.
    void rt37DefaultsSetTheDefaultProfileAndTimes() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        for (int row = 0; row < RT37Rows; ++row)
            Toggle(window, "RT37Setup", row, true);
        window.Click("RT37Defaults");
        QCOMPARE(window.List("RT37Predefined")->currentText(), QStringLiteral("Default"));
        QCOMPARE(CheckedRows(window, "RT37Setup"), (std::set<int>{0, 1, 2, 3, 4, 7, 10}));
        QCOMPARE(window.List("RT37Intensity")->currentText(), QStringLiteral("100%"));
        QCOMPARE(window.List("RT37SerialSpeed")->currentText(), QStringLiteral("115200 bps"));
        QCOMPARE(window.Value("RT37AutoOffTime"), 30);
        QCOMPARE(window.Value("RT37AutoOffUSB"), 300);
        QCOMPARE(window.List("RT37BarcodeType")->currentText(), QStringLiteral("Intermec Engine"));
        // Checking row 6 had greyed row 5; once the defaults clear row 6, row 5 must be clickable
        // again.
        QVERIFY(Enabled(window, "RT37Setup", 5));
    }

    // Resetting changes the page alone, and the printer follows at Set Settings. The test
    // therefore checks the command log between the two clicks and the printer's switches after the
    // second.
    void kvdResetDefaultsWritesTenSwitchesOn() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        // Checks rows 0, 3, 6 and 9, so the reset has six switches left to turn on.
        for (int sw = 0; sw < KvdSwitches; ++sw)
            Toggle(window, "KVD730Setup", sw, sw % 3 == 0);
        window.Control<QSpinBox>("KVD730AutoOffTime")->setValue(45);
        window.List("KVD730Codepage")->setCurrentIndex(9);
        window.List("KVD730Country")->setCurrentIndex(2);
        window.Click("KVD730ResetDefaults");
        QVERIFY(demo.simulator->Commands().empty()); // nothing is sent
        QCOMPARE(window.Value("KVD730AutoOffTime"), 10);
        QCOMPARE(window.List("KVD730Codepage")->currentText(), QStringLiteral("English (437)"));
        // The country stays as chosen: the reset leaves it alone while it replaces the code page
        // and the time.
        QCOMPARE(window.List("KVD730Country")->currentIndex(), 2);

        window.List("KVD730SerialSpeed")->setCurrentIndex(Speed115200);
        window.Click("KVD730SetSettings");
        QCOMPARE(demo.simulator->Config().info.switches, std::string(10, '1'));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    // Writes a full page and reads it back. The switches and the line spacing are checked in the
    // simulator, the lists and the time in the window.
    void kvdSettingsWrittenAreReadBack() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        // Character n is the switch in row n, and '1' means checked. The pattern is mixed and not
        // symmetric, so reversed or shifted switches would be noticed.
        const std::string switches = "1011001101";
        for (int sw = 0; sw < KvdSwitches; ++sw)
            Toggle(window, "KVD730Setup", sw, switches[static_cast<std::size_t>(sw)] == '1');
        window.List("KVD730Country")->setCurrentIndex(13);
        window.List("KVD730Codepage")->setCurrentIndex(17);
        window.List("KVD730Intensity")->setCurrentIndex(5);
        window.Control<QSpinBox>("KVD730AutoOffTime")->setValue(25);
        window.Control<QSpinBox>("KVD730Linespace")->setValue(40);
        window.List("KVD730SerialSpeed")->setCurrentIndex(Speed115200);
        window.Click("KVD730SetSettings");

        QCOMPARE(demo.simulator->Config().info.switches, switches);
        QCOMPARE(demo.simulator->Config().info.general->lineSpacing, 40);
        QCOMPARE(demo.CommandsNamed("ESC T").size(), std::size_t{1});
        QCOMPARE(pauses.Count(1500), 2L);
        window.Click("GetSettings");
        // The lists were set by index and are compared by text, which also ties each index to its
        // entry: 13 is Korea, 17 is Cyrillic (1251) and 5 is 140%.
        QCOMPARE(window.List("KVD730Country")->currentText(), QStringLiteral("Korea"));
        QCOMPARE(window.List("KVD730Codepage")->currentText(), QStringLiteral("Cyrillic (1251)"));
        QCOMPARE(window.List("KVD730Intensity")->currentText(), QStringLiteral("140%"));
        QCOMPARE(window.Value("KVD730AutoOffTime"), 25);
    }

    void kvdSpeedAndLineSpacingAreSentOnlyWhenWanted_data() {
        QTest::addColumn<int>("newSpeed");
        QTest::addColumn<int>("lineSpacing");
        QTest::addColumn<QByteArray>("speedCommand");
        QTest::addColumn<QByteArray>("spacingCommand");
        // An empty array means that no such command is expected, and a line spacing of 0 is not
        // sent at all.
        QTest::newRow("38400 and spacing 0") << Speed38400 << 0 << QByteArray("\x1BS\x07", 3) << QByteArray();
        // The spacing 34 is 0x22. The literal is split after \x1B because the digit 3 would
        // otherwise be read as part of the hex escape.
        QTest::newRow("speed kept, spacing 34") << Speed115200 << 34 << QByteArray()
                                                << QByteArray("\x1B"
                                                              "3\x22");
    }
    void kvdSpeedAndLineSpacingAreSentOnlyWhenWanted() {
        QFETCH(int, newSpeed);
        QFETCH(int, lineSpacing);
        QFETCH(QByteArray, speedCommand);
        QFETCH(QByteArray, spacingCommand);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        const PauseRecorder pauses;
        window.List("Speed")->setCurrentIndex(Speed115200);
        window.List("KVD730SerialSpeed")->setCurrentIndex(newSpeed);
        window.Control<QSpinBox>("KVD730Linespace")->setValue(lineSpacing);
        window.Click("KVD730SetSettings");

        // Gives the last command of that name sent after the first "ESC x", or an empty array if
        // there is none. The bytes are copied into the array, so the result outlives the local
        // list.
        const auto bytesOf = [&](const char* name) {
            const auto commands = CommandsAfter(demo, "ESC x", name);
            return commands.empty() ? QByteArray()
                                    : QByteArray(reinterpret_cast<const char*>(commands.back().bytes.data()),
                                                 static_cast<qsizetype>(commands.back().bytes.size()));
        };
        QCOMPARE(bytesOf("ESC S"), speedCommand);
        QCOMPARE(bytesOf("ESC 3"), spacingCommand);
        // A speed change costs one more pause here, unlike on the RT-37, where it removes the
        // separate pause.
        QCOMPARE(pauses.Count(1500), speedCommand.isEmpty() ? 2L : 3L);
    }

    // The two pages share this effect: a click on a KVD switch drops the profile selected on the
    // RT-37 page, even with no printer attached.
    void kvdSwitchClickClearsTheRT37Profile() {
        // Declared before the window so that it is destroyed after it.
        const PreferenceStore store;
        Window window;
        Choose(window, "RT37Predefined", 2);
        Toggle(window, "KVD730Setup", 3, true);
        QCOMPARE(window.List("RT37Predefined")->currentIndex(), -1);
    }

    void setSettingsStopsWhenThePrinterCannotBeReached_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("RT-37") << Model::RT37 << QByteArray("RT37SetSettings");
        QTest::newRow("KVD-730") << Model::KVD730 << QByteArray("KVD730SetSettings");
    }
    void setSettingsStopsWhenThePrinterCannotBeReached() {
        QFETCH(Model, model);
        QFETCH(QByteArray, button);
        SimulatedWindow demo(model);
        demo.ReadPrinter();
        Window& window = *demo.window;
        // The printer has already been read once, so deselecting the port makes the connect inside
        // Set Settings fail, not an earlier step.
        window.List("Com")->setCurrentIndex(-1);
        window.Click(button.constData());
        QVERIFY2(window.ConnectionFailed(), qPrintable(window.StatusText()));
        QVERIFY(demo.simulator->Commands().empty());
    }
};

// The tests create widgets, which need a running QApplication, and this macro supplies it. The moc
// file is included below because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(SetupPagesTest)
#include "SetupPagesTest.moc"
