// The Misc page's printer functions against the printer simulator: the command each button
// sends, the turn-off that leaves the status as it was, and the feed button that alternates.
#include "WindowFixture.h"

using quillset::sim::Model;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The commands the printer decoded on its own channel, in order, without the connection's own.
std::vector<Bytes> SentCommands(const SimulatedWindow& demo) {
    std::vector<Bytes> sent;
    for (const quillset::sim::Command& command : demo.simulator->Commands())
        sent.push_back(command.bytes);
    return sent;
}

// Compares whole commands byte for byte, so a longer command that merely begins with these bytes
// does not count. The search covers what the simulator still has on record, which is why the feed
// tests clear its transcript between presses.
bool WasSent(const SimulatedWindow& demo, const Bytes& bytes) {
    const std::vector<Bytes> sent = SentCommands(demo);
    return std::find(sent.begin(), sent.end(), bytes) != sent.end();
}

} // namespace

// Needed for Bytes to be a column type of a data table and to be read by QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Bytes)

class MiscPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so that the standard paths already point to Qt's test
    // locations when a window is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void buttonsSendTheirCommand_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<Bytes>("command");
        QTest::newRow("short self-test") << "PrintShortTest" << Bytes{0x1B, 0x54};
        QTest::newRow("long self-test") << "PrintLongTest" << Bytes{0x1B, 0x2E};
        QTest::newRow("beep") << "Beep" << Bytes{0x07};
        QTest::newRow("total reset") << "TotalReset" << Bytes{0x1B, 0x3E};
    }
    void buttonsSendTheirCommand() {
        QFETCH(QString, button);
        QFETCH(Bytes, command);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        // The checks follow without any waiting, so they rely on the click returning only once the
        // exchange with the printer is over.
        demo.window->Click(qPrintable(button));
        QVERIFY(WasSent(demo, command));
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        QCOMPARE(demo.window->StatusColour(), Green);
    }

    void lineFeedFeedsOneLine() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        demo.window->Click("LineFeed");
        const std::vector<quillset::sim::Received> transcript = demo.simulator->Transcript();
        const Bytes printed = quillset::sim::PayloadOf(transcript, quillset::sim::FrameKind::Data, 1);
        const Bytes lineEnd{0x0D, 0x0A};
        // Looks for the carriage return and line feed as a pair anywhere in the payload, so other
        // bytes before or after it do not matter.
        QVERIFY(std::search(printed.begin(), printed.end(), lineEnd.begin(), lineEnd.end()) != printed.end());
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    // Every operation ends on a final status text, one that switches the printer off too.
    void turnOffEndsOnItsOutcome() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        demo.window->Click("TurnOff");
        QVERIFY(demo.simulator->State().poweredOff);
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        QVERIFY(!demo.window->Main().Busy());
    }

    // One button serves both directions: its tag is 0 when the next press feeds forward and 1 when
    // it feeds backward, and its caption names that next move, not the last one.
    void feedAlternatesForwardAndBackward() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        // The default of 200 lines is the 0xC8 that ends the forward command expected below;
        // change one and the other must follow.
        QCOMPARE(window.Value("FeedLines"), 200);
        QCOMPARE(window.Control<QAbstractButton>("FeedPaper")->text(), QStringLiteral("Feed Forward"));

        window.Click("FeedPaper");
        QVERIFY(WasSent(demo, Bytes{0x1B, 0x6F, 0xC8}));
        QCOMPARE(window.Control<QAbstractButton>("FeedPaper")->text(), QStringLiteral("Feed Backward"));
        QCOMPARE(window.Control("FeedPaper")->property("tag").toInt(), 1);
        QVERIFY(!window.Shown("FeedLines"));
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));

        // Without this the first press would still be on record, and the check that the second
        // press sends no forward command would fail.
        demo.simulator->ClearTranscript();
        window.Click("FeedPaper");
        // The backward command carries no line count, in keeping with FeedLines being hidden while
        // it is the next move.
        QVERIFY(WasSent(demo, Bytes{0x1B, 0x69}));
        QVERIFY(!WasSent(demo, Bytes{0x1B, 0x6F, 0xC8}));
        QCOMPARE(window.Control<QAbstractButton>("FeedPaper")->text(), QStringLiteral("Feed Forward"));
        QCOMPARE(window.Control("FeedPaper")->property("tag").toInt(), 0);
        QVERIFY(window.Shown("FeedLines"));
    }

    // The number of presses also serves as the expected tag: 0 presses leave forward next, 1 press
    // leaves backward next.
    void failedConnectionLeavesTheFeedDirection_data() {
        QTest::addColumn<int>("pressesBefore");
        QTest::addColumn<QString>("caption");
        QTest::newRow("forward") << 0 << "Feed Forward";
        QTest::newRow("backward") << 1 << "Feed Backward";
    }
    void failedConnectionLeavesTheFeedDirection() {
        QFETCH(int, pressesBefore);
        QFETCH(QString, caption);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        for (int press = 0; press < pressesBefore; ++press)
            window.Click("FeedPaper");
        window.List("Printer")->setCurrentIndex(0); // the wrong family: the handshake fails
        // In the "backward" row the preparing press has sent a forward command, which must be gone
        // before the test checks that the failed press sent none.
        demo.simulator->ClearTranscript();
        window.Click("FeedPaper");
        QVERIFY2(window.ConnectionFailed(), qPrintable(window.StatusText()));
        QCOMPARE(window.Control<QAbstractButton>("FeedPaper")->text(), caption);
        // A failed press must change neither tag, caption nor the visibility of FeedLines;
        // otherwise the next good press would feed the wrong way.
        QCOMPARE(window.Control("FeedPaper")->property("tag").toInt(), pressesBefore);
        QCOMPARE(window.Shown("FeedLines"), pressesBefore == 0);
        QVERIFY(!WasSent(demo, Bytes{0x1B, 0x69}));
        QVERIFY(!WasSent(demo, Bytes{0x1B, 0x6F, 0xC8}));
    }
};

QTEST_MAIN(MiscPageTest)
#include "MiscPageTest.moc"
