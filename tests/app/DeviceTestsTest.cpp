// The device test pages against the printer simulator: what each read shows, what each print
// puts on paper, and how the card swipe wait ends.
#include "PauseRecorder.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

using quillset::sim::BarcodeScan;
using quillset::sim::Model;
using quillset::sim::PaperKind;
using quillset::sim::PaperLine;
using quillset::sim::PrinterConfig;

// Lets Model travel in a QVariant, which is how addColumn and QFETCH carry the values of a row. It
// has to stand at global scope, ahead of the first use of Model as a column.
Q_DECLARE_METATYPE(Model)

namespace {

// Latin-1 turns each byte into exactly one character, so text printed in any code page keeps its
// length and can be compared. The size is passed along, so a zero byte would not end the text
// early.
QString LineText(const PaperLine& line) {
    return QString::fromLatin1(line.text.data(), static_cast<qsizetype>(line.text.size()));
}

// The printed text lines, for comparing a whole report at once.
QStringList TextLines(const std::vector<PaperLine>& paper) {
    // Feeds and barcodes are left out, while a blank printed line stays as an empty string. That
    // is why the expected lists contain "" entries.
    QStringList lines;
    for (const PaperLine& line : paper)
        if (line.kind == PaperKind::Text)
            lines << LineText(line);
    return lines;
}

// Gives the first match, or null when there is none. The pointer leads into the caller's vector,
// so the tests keep the paper in a local variable and do not pass a temporary whose line they use
// later.
const PaperLine* LineStartingWith(const std::vector<PaperLine>& paper, const QString& start) {
    for (const PaperLine& line : paper)
        if (line.kind == PaperKind::Text && LineText(line).startsWith(start))
            return &line;
    return nullptr;
}

// Each run of the line as "text" with a "*" in front when it is bold.
QStringList BoldRuns(const PaperLine& line) {
    // A label and its value on one line come out as two entries: "Protocol: 1" with a bold label
    // gives "*Protocol: " and "1".
    QStringList runs;
    for (const quillset::sim::TextRun& run : line.runs)
        runs << (run.style.Bold() ? QStringLiteral("*") : QString()) + QString::fromLatin1(run.text.c_str());
    return runs;
}

void NoSwipe(PrinterConfig& config) {
    // Without a swipe on the list the reader has no card to report. The 200 set for its no-card
    // answer is far below the 2000 ms that the cancel test allows the read for ending.
    config.peripherals.magnetic.swipes = {};
    config.peripherals.magnetic.noCardAnswerMs = 200;
}

// Types the text as the operator would, so that the window's own handlers see the choice.
void ChooseItem(QComboBox* list, const QString& text) {
    const int index = list->findText(text);
    // findText gives -1 for an unknown text, and setting that index would clear the selection
    // instead of choosing something.
    QVERIFY2(index >= 0, qPrintable(text));
    list->setCurrentIndex(index);
    // Qt emits activated only when the user picks an item, not when a program sets the index, so
    // it is sent by hand here.
    emit list->activated(index);
}

} // namespace

// A test sets up the simulator's peripherals, lets the window read the printer, fills in fields
// and clicks. It then compares three things: the fields and status line of the window, the state
// of the simulated printer and the paper. A slot whose name ends in _data supplies the rows for
// the slot of the same name, which runs once for each row with a printer or window of its own.
class DeviceTestsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test, so the test directories are in force before
    // any window is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- Magnetic Card ---------------------------------------------------------------------

    void magneticCardReadAndReport() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            config.peripherals.magnetic.swipes = {{{"%B4000^DEMO?", ";4000=2912?", ""}}, false};
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Click("Scan");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Card successfully read!"));
        QCOMPARE(window.StatusColour(), Green);
        QCOMPARE(window.Text("Track1"), QStringLiteral("%B4000^DEMO?"));
        QCOMPARE(window.Text("Track2"), QStringLiteral(";4000=2912?"));
        QCOMPARE(window.Text("Track3"), QString());
        QVERIFY(window.Control("Scan")->isEnabled());
        // The printer must have left its card wait as well. One that still waited could answer a
        // later swipe in the middle of other work.
        QVERIFY(!demo.simulator->State().readers.magneticWaiting);

        // Tags in a track take effect: the report goes through the tag language.
        window.Control<QLineEdit>("Track3")->setText(QStringLiteral("[+B]bold"));
        window.Click("Print");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        const std::vector<PaperLine> paper = demo.simulator->Paper();
        // The track data is printed below its label, with blank lines between the tracks. The tag
        // typed into Track3 is missing from the text because it has turned into a style, which the
        // bold check further down confirms.
        QCOMPARE(TextLines(paper), (QStringList{"CARD DATA", "", "", "Track1: ", "%B4000^DEMO?", "",
                                                "Track2: ", ";4000=2912?", "", "Track3: ", "bold"}));
        const PaperLine* title = LineStartingWith(paper, "CARD DATA");
        QVERIFY(title);
        QVERIFY(title->runs.front().style.Bold() && title->runs.front().style.DoubleWidth());
        QCOMPARE(title->alignment, std::uint8_t{1});
        QCOMPARE(BoldRuns(*LineStartingWith(paper, "Track1:")), QStringList{"*Track1: "});
        // No star here: the bold of the label is switched off again before the card's data.
        QCOMPARE(BoldRuns(*LineStartingWith(paper, "%B4000")), QStringList{"%B4000^DEMO?"});
        QCOMPARE(BoldRuns(*LineStartingWith(paper, "bold")), QStringList{"*bold"});
        QVERIFY(demo.simulator->State().fedDotLines > 0);
    }

    // The page was shown for a printer with the reader; the one now on the port has none.
    void scanOnAPrinterWithoutTheReaderSendsNothing() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        // The window still shows the pages of the first printer, so Scan can be clicked although
        // the reader is gone.
        demo.SwapPrinter(Model::KVD630); // no magnetic stripe reader
        Window& window = *demo.window;
        // The commands that making a connection sends by itself. After the click the simulator
        // must have exactly these, which shows that the window connected, learned the model and
        // stopped before any reader command.
        const std::vector<std::string> connection = demo.ConnectionCommandNames();
        window.Control<QLineEdit>("Track1")->setText(QStringLiteral("old"));
        window.Click("Scan");
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Nothing sent: KVD-630 has no magnetic stripe reader"));
        QCOMPARE(window.StatusColour(), Red);
        QCOMPARE(demo.CommandNames(), connection);
        // The refusal comes before the fields are emptied, so the earlier track stays, unlike
        // after a read that was tried and failed.
        QCOMPARE(window.Text("Track1"), QStringLiteral("old"));
        QVERIFY(window.Control("Scan")->isEnabled());
    }

    void swipeWaitEndsWhenTheOperatorCancels_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Cancel button") << false;
    }
    void swipeWaitEndsWhenTheOperatorCancels() {
        QFETCH(bool, escape);
        SimulatedWindow demo(Model::KVD730, NoSwipe);
        demo.ReadPrinter();
        Window& window = *demo.window;
        bool scanDisabled = false;
        bool cancelled = false;
        QElapsedTimer sinceCancel;
        QTimer operatorHand;
        // Click("Scan") returns only when the wait is over, so the operator's part is played by a
        // timer that fires inside it. It acts once, on the first tick that finds the dialog
        // visible.
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            auto* wait = window.Main().findChild<QProgressDialog*>(QStringLiteral("SwipeWait"));
            if (cancelled || !wait || !wait->isVisible())
                return;
            cancelled = true;
            scanDisabled = !window.Control("Scan")->isEnabled();
            // Started before the key or click, so that the work done by the cancel itself is
            // measured too.
            sinceCancel.start();
            // QProgressDialog creates its Cancel button itself, without a name to look for, so it
            // is found by its type.
            if (escape)
                QTest::keyClick(wait, Qt::Key_Escape);
            else
                wait->findChild<QPushButton*>()->click();
        });
        operatorHand.start(300);
        window.Click("Scan");
        QVERIFY(cancelled);
        QVERIFY(scanDisabled);
        QVERIFY2(sinceCancel.elapsed() < 2000, "the read ends soon after the cancel");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Card reading cancelled"));
        QCOMPARE(window.StatusColour(), Yellow);
        QVERIFY(window.Control("Scan")->isEnabled());
        // Closing the dialog is not enough: the cancel has to reach the printer too, or it would
        // go on waiting for a card.
        QVERIFY(!demo.simulator->State().readers.magneticWaiting);
        // findChild also finds hidden dialogs, so a null result means that the dialog has been
        // destroyed, not just hidden.
        QVERIFY(!window.Main().findChild<QProgressDialog*>(QStringLiteral("SwipeWait")));
    }

    // --- Barcode ---------------------------------------------------------------------------

    void scanFillsTheBarcodePage_data() {
        // code is what the scanner reports and typeName what the page shows for it. printType is
        // the entry selected for printing afterwards, and sizes the length of the size list, where
        // 0 means that the list is hidden.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("printType");
        QTest::addColumn<int>("sizes");
        QTest::newRow("EAN-13") << 11 << "EAN-13"
                                << "EAN-13" << 0;
        // The scanned type and the type to print have separate names: the add-on shows in the
        // first and is absent from the second.
        QTest::newRow("UPCE1+5") << 144 << "UPCE1+5"
                                 << "UPC-E" << 0;
        QTest::newRow("EAN-128 prints as CODE 128") << 15 << "EAN-128"
                                                    << "CODE 128" << 0;
        // 16 sizes are the four widths combined with the four heights that
        // sizeListFollowsTheOperatorsChoice spells out.
        QTest::newRow("PDF-417 brings its size list") << 17 << "PDF-417"
                                                      << "PDF-417" << 16;
        // ITF in this row and the next is not derived from the code. It is the selection the test
        // makes before the scan, which has to survive it.
        QTest::newRow("unmapped type keeps the selection") << 28 << "QR code"
                                                           << "ITF" << 0;
        // A code without a name still counts as a successful read, and its data is shown like that
        // of the others.
        QTest::newRow("unknown code has no name") << 13 << ""
                                                  << "ITF" << 0;
    }
    void scanFillsTheBarcodePage() {
        QFETCH(int, code);
        QFETCH(QString, typeName);
        QFETCH(QString, printType);
        QFETCH(int, sizes);
        SimulatedWindow demo(Model::KVD730, [code](PrinterConfig& config) {
            config.peripherals.scanner.scans = {{BarcodeScan{static_cast<std::uint16_t>(code), "12345"}},
                                                false};
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        // A selection that differs from the mapped types in the rows, so that an entry chosen by
        // the scan can be told from one left alone.
        window.List("PrintBarType")->setCurrentIndex(5); // ITF
        window.Control<QLineEdit>("PrintBarData")->setText(QStringLiteral("old"));
        window.Click("ScanBarcode");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Barcode successfully read!"));
        QCOMPARE(window.StatusColour(), Green);
        QCOMPARE(window.Text("ScanBarType"), typeName);
        QCOMPARE(window.Text("ScanBarData"), QStringLiteral("12345"));
        // The scan also replaces the data to print, here "old", so that the code just read can be
        // printed without typing it.
        QCOMPARE(window.Text("PrintBarData"), QStringLiteral("12345"));
        QCOMPARE(window.List("PrintBarType")->currentText(), printType);
        QCOMPARE(window.Shown("PrintBarSize"), sizes > 0);
        QCOMPARE(window.Shown("PrintBarSizeLabel"), sizes > 0);
        QCOMPARE(window.List("PrintBarSize")->count(), sizes);
    }

    void rescanOfTheSameTypeKeepsTheChosenSize() {
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) {
            // The test reads this one scan twice, so the list is set up with true where
            // scanFillsTheBarcodePage has false.
            config.peripherals.scanner.scans = {{BarcodeScan{17, "PDF DATA"}}, true};
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Click("ScanBarcode");
        // Counted from 0, entry 6 is "Width=7, Height=15". Filling the list anew would put the
        // selection back to the first entry, so the second scan has to leave a list of the same
        // type as it is.
        window.List("PrintBarSize")->setCurrentIndex(6);
        window.Click("ScanBarcode");
        QCOMPARE(window.List("PrintBarSize")->currentIndex(), 6);
    }

    void scanFailuresAreReported_data() {
        QTest::addColumn<bool>("scannerAnswers");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        // A scanner that answers without a barcode is a warning in yellow; one that does not
        // answer at all is a failure in red.
        QTest::newRow("nothing under the scanner") << true << "Status: No barcode to read!" << Yellow;
        QTest::newRow("scanner silent")
            << false << "Status: Barcode reader failure (the printer sent no answer)" << Red;
    }
    void scanFailuresAreReported() {
        QFETCH(bool, scannerAnswers);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        SimulatedWindow demo(Model::KVD730, [scannerAnswers](PrinterConfig& config) {
            config.peripherals.scanner.scans = {};
            // Without parameters the simulated scanner gives no answer at all, while the empty
            // scan list alone still lets it report that there is nothing to read.
            if (!scannerAnswers)
                config.peripherals.scanner.parameters.clear();
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Control<QLineEdit>("PrintBarData")->setText(QStringLiteral("old"));
        window.Click("ScanBarcode");
        QCOMPARE(window.StatusText(), status);
        QCOMPARE(window.StatusColour(), colour);
        // The data to print is emptied together with the scan result, so "old" cannot be printed
        // as if it had just been read.
        for (const char* name : {"ScanBarType", "ScanBarData", "PrintBarData"})
            QVERIFY2(window.Text(name).isEmpty(), name);
    }

    void sizeListFollowsTheOperatorsChoice_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("sizes");
        // The height changes fastest, so the index is 4 times the width's place plus the height's
        // place. Entry 5, which printsTheBarcodeAsTheSelectedType uses, is 4 x 1 + 1, "Width=7,
        // Height=9".
        QTest::newRow("PDF-417") << "PDF-417" << QStringList{"Width=2, Height=4",   "Width=2, Height=9",
                                                             "Width=2, Height=15",  "Width=2, Height=20",
                                                             "Width=7, Height=4",   "Width=7, Height=9",
                                                             "Width=7, Height=15",  "Width=7, Height=20",
                                                             "Width=12, Height=4",  "Width=12, Height=9",
                                                             "Width=12, Height=15", "Width=12, Height=20",
                                                             "Width=20, Height=4",  "Width=20, Height=9",
                                                             "Width=20, Height=15", "Width=20, Height=20"};
        QTest::newRow("QR Code") << "QR Code" << QStringList{"1", "4", "6", "8", "10", "12", "14"};
    }
    void sizeListFollowsTheOperatorsChoice() {
        QFETCH(QString, type);
        QFETCH(QStringList, sizes);
        const PreferenceStore store;
        // No simulator is started: the size list depends on the chosen type alone and has to work
        // before any printer is connected.
        Window window;
        QVERIFY(!window.Shown("PrintBarSize"));
        ChooseItem(window.List("PrintBarType"), type);
        QVERIFY(window.Shown("PrintBarSize"));
        QVERIFY(window.Shown("PrintBarSizeLabel"));
        QCOMPARE(Items(window.List("PrintBarSize")), sizes);
        QCOMPARE(window.List("PrintBarSize")->currentIndex(), 0);
        // CODE 93 has no sizes, so the list and its label must disappear again and not keep the
        // entries of the type before.
        ChooseItem(window.List("PrintBarType"), QStringLiteral("CODE 93"));
        QVERIFY(!window.Shown("PrintBarSize"));
        QVERIFY(!window.Shown("PrintBarSizeLabel"));
    }

    void printsTheBarcodeAsTheSelectedType_data() {
        // A size of -1 leaves the size list alone. The code is the one the simulator notes for the
        // printed line: 67 and 73 for the two bar codes, but the index of the chosen size for
        // PDF-417 and QR Code.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("printed");
        // The data has to carry a correct check digit: the digits in odd places add up to 20 and
        // those in even places to 23, and 20 + 3 x 23 = 89 needs a 1 to reach 90.
        QTest::newRow("EAN-13") << "EAN-13" << -1 << int(PaperKind::Barcode) << 67 << "4006381333931";
        QTest::newRow("CODE 128 gets its set prefix")
            << "CODE 128" << -1 << int(PaperKind::Barcode) << 73 << "{B12345";
        QTest::newRow("PDF-417") << "PDF-417" << 5 << int(PaperKind::Pdf417) << 5 << "4006381333931";
        QTest::newRow("QR Code") << "QR Code" << 2 << int(PaperKind::QrCode) << 2 << "4006381333931";
    }
    void printsTheBarcodeAsTheSelectedType() {
        QFETCH(QString, type);
        QFETCH(int, size);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, printed);
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        ChooseItem(window.List("PrintBarType"), type);
        if (size >= 0)
            window.List("PrintBarSize")->setCurrentIndex(size);
        // The operator types the data without the code set. Only the printed form has "{B", so it
        // is cut off here and must come back through the window's own work.
        window.Control<QLineEdit>("PrintBarData")
            ->setText(printed.startsWith("{B") ? printed.mid(2) : printed);
        window.Click("PrintBarcode");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        const std::vector<PaperLine> paper = demo.simulator->Paper();
        // Exactly two entries: the code and the feed after it. An extra text line or a second copy
        // would show up here.
        QCOMPARE(paper.size(), std::size_t{2});
        QCOMPARE(int(paper[1].kind), int(PaperKind::Feed)); // past the tear bar
        QCOMPARE(int(paper[0].kind), kind);
        QCOMPARE(int(paper[0].code), code);
        QCOMPARE(LineText(paper[0]), printed);
        // These settings are checked for bar codes only, as PDF-417 and QR Code bring their own
        // sizes. The width of 2 is the "modules of 2 dots" on which the refusals in
        // barcodeDataBeyondTheCommandIsRefused base their widths.
        if (paper[0].kind == PaperKind::Barcode) {
            const quillset::sim::PrinterState state = demo.simulator->State();
            QCOMPARE(state.barcodeWidth, std::uint8_t{2});
            QCOMPARE(state.barcodeHeight, std::uint8_t{77});
            QCOMPARE(state.barcodeHri, std::uint8_t{2});
        }
        QVERIFY(demo.simulator->State().fedDotLines > 0);
    }

    void barcodeDataBeyondTheCommandIsRefused_data() {
        // The rows come from both sides of a limit where they can: the longest data that prints
        // and data one character longer. The status stays empty for rows that print, because the
        // test then expects the usual success text.
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<QString>("status");
        const int kvd730 = int(Model::KVD730);
        const QString family3 =
            "wider than the heads of family 3 (KVD-630 / KVD-730 / RT-48/ZR-4400), 576 dots at most";
        QTest::newRow("QR Code at its limit") << kvd730 << "QR Code" << QString(93, 'Q') << true << "";
        QTest::newRow("QR Code beyond it")
            << kvd730 << "QR Code" << QString(94, 'Q') << false
            << "Status: QR Code takes characters of the printer's code page; its command carries at most 93 "
               "characters, not 94";
        QTest::newRow("PDF-417 at its limit") << kvd730 << "PDF-417" << QString(91, 'P') << true << "";
        QTest::newRow("PDF-417 beyond it")
            << kvd730 << "PDF-417" << QString(92, 'P') << false
            << "Status: PDF-417 takes characters of the printer's code page; its command carries at most 91 "
               "characters, not 92";
        // CODE 128 has 11 modules for each character and for the start and check characters, and
        // 13 for the stop: 255 x 11 + 13 = 2818 modules, or 5636 dots at 2 dots each. The length
        // is allowed, so it is the width that refuses it.
        QTest::newRow("CODE 128 that fits the length byte but no head")
            << kvd730 << "CODE 128" << QString(253, '1') << false
            << "Status: CODE 128 of 253 characters is 5636 dots wide with modules of 2 dots, " + family3;
        // One length byte counts to 255 and the two characters of "{B" are part of that count, so
        // 253 are left for the data.
        QTest::newRow("CODE 128 without room for its prefix")
            << kvd730 << "CODE 128" << QString(254, '1') << false
            << "Status: CODE 128 takes its code set, {A, {B or {C ({B when none is given), then characters "
               "of "
               "that set; its command carries at most 253 characters, not 254";
        // CODE 39 gets no prefix, so its data may use the whole length byte, up to 255.
        QTest::newRow("CODE 39 beyond one length byte")
            << kvd730 << "CODE 39" << QString(256, '1') << false
            << "Status: CODE 39 takes digits, capital letters, space and - . $ / + % (the * that starts and "
               "stops "
               "it is added); its command carries at most 255 characters, not 256";
        // Counted with weights 3 and 1 in turn, 9638507 gives 3 x (9 + 3 + 5 + 7) + (6 + 8 + 0) =
        // 86, which needs a 4 to reach 90. The data ends in 5.
        QTest::newRow("EAN-8 with a wrong check digit")
            << kvd730 << "EAN-8"
            << "96385075" << false
            << "Status: EAN-8 takes 7 digits, or 8 with a correct check digit: the check digit of 9638507 is "
               "4";
        // A CODE 39 character takes 12 modules and a gap of 1, and a * is added at each end. 20
        // characters make 22 x 13 - 1 = 285 modules, or 570 dots, just under 576; one more
        // character would make 596.
        QTest::newRow("CODE 39 as wide as a 576-dot head")
            << kvd730 << "CODE 39" << QString(20, 'A') << true << "";
        // 14 characters make 16 x 13 - 1 = 207 modules, or 414 dots. That is within the 576 dots
        // allowed for the family, so this refusal can only come after the printer has said which
        // model it is.
        QTest::newRow("CODE 39 wider than a 384-dot head, once the printer is known")
            << int(Model::KVD630) << "CODE 39" << QString(14, 'A') << false
            << "Status: CODE 39 of 14 characters is 414 dots wide with modules of 2 dots, wider than the "
               "KVD-630's head (384 dots)";
    }
    void barcodeDataBeyondTheCommandIsRefused() {
        QFETCH(int, model);
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(bool, printed);
        QFETCH(QString, status);
        SimulatedWindow demo(static_cast<Model>(model));
        demo.ReadPrinter();
        Window& window = *demo.window;
        ChooseItem(window.List("PrintBarType"), type);
        // QLineEdit cuts a text at its maximum length. The limit is raised well above the longest
        // data here, 256 characters, so that the data arrives whole and the check on printing
        // decides.
        window.Control<QLineEdit>("PrintBarData")->setMaxLength(1000);
        window.Control<QLineEdit>("PrintBarData")->setText(data);
        window.Click("PrintBarcode");
        const std::vector<PaperLine> paper = demo.simulator->Paper();
        if (printed) {
            QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
            QCOMPARE(paper.size(), std::size_t{2});
            QCOMPARE(int(paper[1].kind), int(PaperKind::Feed)); // past the tear bar
            QVERIFY(LineText(paper[0]).endsWith(data));
            return;
        }
        QCOMPARE(window.StatusText(), status);
        QCOMPARE(window.StatusColour(), Red);
        QVERIFY2(paper.empty(), "nothing is printed");
        // The head of a KVD printer is known once it has named itself; anything else before.
        if (model != int(Model::KVD630))
            QVERIFY2(demo.simulator->Transcript().empty(), "no connection is made");
    }

    // --- SmartCard -------------------------------------------------------------------------

    void smartCardResetShowsProtocolAndAnswer_data() {
        // The first digit of the expected text is the protocol and not the slot, although the two
        // agree in these rows. The answer to reset follows it as hex bytes.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("reset");
        QTest::newRow("main slot") << 0 << "0 3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00";
        QTest::newRow("SAM slot") << 1 << "1 3B 16 96 41 73 74 72 69 64";
    }
    void smartCardResetShowsProtocolAndAnswer() {
        QFETCH(int, slot);
        QFETCH(QString, reset);
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        MessageLog messages;
        Window& window = *demo.window;
        window.List("SCSlot")->setCurrentIndex(slot);
        window.Click("SCReset");
        // A successful reset shows no message; the comparison prints the text of any that came up.
        QCOMPARE(messages.messages, QStringList());
        QCOMPARE(window.Text("Reset"), reset);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void smartCardFailuresShowAMessage_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<bool>("cardInSlot");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        // The message box gives the short text, and the status line adds the reason in brackets.
        QTest::newRow("no card in the slot")
            << Model::KVD730 << false << "Reset Card Failed!"
            << "Reset Card Failed! (the card reader reported a failure (no card in the slot?))";
    }
    void smartCardFailuresShowAMessage() {
        QFETCH(Model, model);
        QFETCH(bool, cardInSlot);
        QFETCH(QString, message);
        QFETCH(QString, status);
        SimulatedWindow demo(model, [cardInSlot](PrinterConfig& config) {
            // Slot 0 is the one used, as the test does not touch the slot list, and a slot without
            // an answer to reset counts as empty.
            if (!cardInSlot)
                config.peripherals.smartCard.atr[0].clear();
        });
        demo.ReadPrinter();
        MessageLog messages;
        Window& window = *demo.window;
        window.Control<QLineEdit>("Reset")->setText(QStringLiteral("old"));
        window.Click("SCReset");
        QCOMPARE(messages.messages, QStringList{message});
        QCOMPARE(window.Text("Reset"), QString());
        // A failed step never ends in "Operation complete!".
        QCOMPARE(window.StatusText(), QStringLiteral("Status: ") + status);
        QCOMPARE(window.StatusColour(), Red);
    }

    void smartCardReportNamesTheSlotShownAtPrintTime_data() {
        // Both rows print from a different slot than the one that was reset, so a report that
        // remembered the slot of the reset would fail.
        QTest::addColumn<int>("resetSlot");
        QTest::addColumn<int>("printSlot");
        QTest::newRow("reset in SAM, printed from main") << 1 << 0;
        QTest::newRow("reset in main, printed from SAM") << 0 << 1;
    }
    void smartCardReportNamesTheSlotShownAtPrintTime() {
        QFETCH(int, resetSlot);
        QFETCH(int, printSlot);
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        MessageLog messages;
        Window& window = *demo.window;
        window.List("SCSlot")->setCurrentIndex(resetSlot);
        window.Click("SCReset");
        const QString reset = window.Text("Reset");
        window.List("SCSlot")->setCurrentIndex(printSlot);
        window.Click("SCPrint");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        QStringList expected{"SMARTCARD DATA", ""};
        // Only the SAM slot gets a heading of its own. A report printed from the main slot goes
        // straight on to the protocol.
        if (printSlot == 1)
            expected << "SAM SLOT"
                     << "";
        // The Reset field is taken apart by position: "1 3B 16 96" gives the protocol "1" from its
        // first character and the answer "3B 16 96" from the third onwards.
        expected << ""
                 << "Protocol: " + reset.left(1) << "";
        const QStringList lines = TextLines(demo.simulator->Paper());
        QCOMPARE(lines.mid(0, expected.size()), expected);
        // A long answer runs on over full lines; the last of them is printed by the tear-off feed.
        QCOMPARE(lines.mid(expected.size()).join(QString()), "ATR: " + reset.mid(2));
    }

    void smartCardReportKeepsLabelsBoldAndValuesPlain() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        Window& window = *demo.window;
        // The report is made from the text in this field, so a typed value serves as well as one
        // read from a card, and a short one keeps the answer on a single line.
        window.Control<QLineEdit>("Reset")->setText(QStringLiteral("1 3B 16 96"));
        window.Click("SCPrint");
        const std::vector<PaperLine> paper = demo.simulator->Paper();
        const PaperLine* protocol = LineStartingWith(paper, "Protocol:");
        QVERIFY(protocol);
        QCOMPARE(BoldRuns(*protocol), (QStringList{"*Protocol: ", "1"}));
        // The report leaves its last line open; the tear-off feed prints it, then moves the paper.
        QVERIFY(paper.size() >= 2);
        QCOMPARE(int(paper.back().kind), int(PaperKind::Feed));
        // The entry before the feed. The size is checked above because size() - 2 is unsigned and
        // would wrap round on a shorter paper.
        const PaperLine& last = paper[paper.size() - 2];
        QCOMPARE(int(last.kind), int(PaperKind::Text));
        QCOMPARE(BoldRuns(last), (QStringList{"*ATR: ", "3B 16 96"}));
        QCOMPARE(last.alignment, std::uint8_t{0});
    }

    void smartCardReportWithoutAResetMakesNoConnection() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        demo.window->Click("SCPrint");
        // This relies on ReadPrinter leaving an empty transcript behind, as the exchange of the
        // read would be found here otherwise.
        QVERIFY(demo.simulator->Transcript().empty());
        QVERIFY(demo.simulator->Paper().empty());
    }

    // --- Mifare ----------------------------------------------------------------------------

    void mifareSequence_data() {
        QTest::addColumn<bool>("cardInField");
        // 5 bytes are the whole anticollision answer, the four of the serial and a check byte.
        // With 3 the answer ends inside the serial.
        QTest::addColumn<int>("anticollisionBytes");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("card selected") << true << 5 << "Card Status: 00 Serial: 5A3C9E01 RQ1: 04 RQ2: 00"
                                       << "Status: Operation complete!" << Green;
        // The request's non-zero status ends the sequence with what was gathered so far, and the
        // status line says that no card was read.
        QTest::newRow("no card in the field")
            << false << 5 << "Card Status: 01 Serial: 00000000 RQ1: 00 RQ2: 00"
            << "Status: No card in the field" << Yellow;
        // A short anticollision answer leaves the serial unread: no serial of 0 is shown for it.
        QTest::newRow("serial cut short")
            << true << 3 << ""
            << "Status: Mifare anticollision failed! (the answer stopped part-way)" << Yellow;
    }
    void mifareSequence() {
        QFETCH(bool, cardInField);
        QFETCH(int, anticollisionBytes);
        QFETCH(QString, info);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        SimulatedWindow demo(Model::KVD730, [&](PrinterConfig& config) {
            config.peripherals.universalReader.cardInField = cardInField;
            config.peripherals.universalReader.anticollisionReplyBytes =
                static_cast<std::size_t>(anticollisionBytes);
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Click("MFRead");
        // The page shows what the sequence gathered: all of it, the zeros left by a request that
        // found no card, or nothing when the serial did not arrive whole.
        QCOMPARE(window.Text("MFInfo"), info);
        QCOMPARE(window.StatusText(), status);
        QCOMPARE(window.StatusColour(), colour);
    }

    // A printer that names a contactless reader among its features and does not answer for it.
    void mifareFailureIsAWarning() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        // The swap comes after the read, so the window still expects the reader that the first
        // printer had, and the missing answer comes up only when the read tries to power it on.
        demo.SwapPrinter(Model::KVD730,
                         [](PrinterConfig& config) { config.peripherals.universalReader.installed = false; });
        Window& window = *demo.window;
        window.Control<QLineEdit>("MFInfo")->setText(QStringLiteral("old"));
        window.Click("MFRead");
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Status: Mifare power on failed! (the printer sent no answer)"));
        QCOMPARE(window.StatusColour(), Yellow);
        // The old card's data must not stay beside a failed read, where it could be taken for the
        // new card's.
        QCOMPARE(window.Text("MFInfo"), QString());
    }

    void mifareReport() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Click("MFRead");
        window.Click("MFPrint");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        // The one line of MFInfo comes out as two on paper, divided after its first 32 characters,
        // which end with the serial. The second part keeps the space it starts with.
        QCOMPARE(TextLines(demo.simulator->Paper()),
                 (QStringList{"MIFARE CARD DATA", "", "", "Card Status: 00 Serial: 5A3C9E01",
                              " RQ1: 04 RQ2: 00"}));
    }

    // --- Universal reader ------------------------------------------------------------------

    void universalReaderInfo_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line end dropped") << "Universal Reader 2.10;ISO14443A\r\n"
                                          << "Universal Reader 2.10;ISO14443A";
        // A single character is shorter than the two of a line end, so nothing is left to show.
        // The read still counts as complete.
        QTest::newRow("shorter than a line end") << "X"
                                                 << "";
    }
    void universalReaderInfo() {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        SimulatedWindow demo(Model::KVD730, [&](PrinterConfig& config) {
            config.peripherals.universalReader.info = reply.toStdString();
        });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Click("URGetInfo");
        QCOMPARE(window.Text("URInfo"), shown);
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void universalReaderLedRunsItsSequence() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        // In place before the click, so that it sees every pause of the sequence.
        const PauseRecorder pauses;
        demo.window->Click("URLed");
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        const std::vector<std::uint8_t> sent =
            quillset::sim::PayloadOf(demo.simulator->Transcript(), quillset::sim::FrameKind::Data, 16);
        std::vector<std::uint8_t> leds;
        // The position moves on one byte at a time because a command may start anywhere in the
        // joined data, and at + 6 <= size() keeps the read of the sixth byte inside it. The first,
        // fourth and fifth bytes mark an LED command and the sixth is its value; the two in
        // between are not looked at.
        for (std::size_t at = 0; at + 6 <= sent.size(); ++at)
            if (sent[at] == 0x02 && sent[at + 3] == 0x02 && sent[at + 4] == 0x0B)
                leds.push_back(sent[at + 5]);
        QCOMPARE(leds, (std::vector<std::uint8_t>{1, 2, 0}));
        // Two pauses lie between the three LED commands, so there is none after the last. QCOMPARE
        // wants both sides of the same type, hence 2L.
        QCOMPARE(pauses.Count(400), 2L);
        // The last value sent was 0, and the simulated reader has taken it, so the LED does not
        // stay on after the test.
        QCOMPARE(demo.simulator->State().readers.urLed, std::uint8_t{0});
    }
};

QTEST_MAIN(DeviceTestsTest)
#include "DeviceTestsTest.moc"
