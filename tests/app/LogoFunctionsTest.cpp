// The logo functions of the Misc page against the printer simulator: the picture shown when a
// file is chosen, the raster preview, storing, printing in each mode and erasing.
#include "WindowFixture.h"

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

using quillset::sim::Model;
using quillset::sim::PaperKind;
using quillset::sim::PaperLine;
using quillset::sim::PrinterConfig;

// Lets QVariant carry a Model, which the data tables need for addColumn<Model> and QFETCH. It has
// to stand at global scope, ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(Model)

namespace {

// Upper limit for the polling checks. They go on as soon as their condition holds, so a generous
// value costs time only in a run that fails.
constexpr int PaperWaitMs = 5000;

// An all-black picture makes the sent bytes predictable: each full byte of a row is 0xFF, and only
// the last byte depends on how many dots are left over.
QImage Black(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 0));
    return picture;
}

// Returns copies in paper order, so a caller can index the lines it got even if the simulator
// prints more afterwards.
std::vector<PaperLine> PaperOfKind(const quillset::sim::PrinterSimulator& simulator, PaperKind kind) {
    std::vector<PaperLine> lines;
    for (const PaperLine& line : simulator.Paper())
        if (line.kind == kind)
            lines.push_back(line);
    return lines;
}

std::size_t CountOfKind(const quillset::sim::PrinterSimulator& simulator, PaperKind kind) {
    return PaperOfKind(simulator, kind).size();
}

// Answers the open dialog as the operator would once it shows.
void ChooseInDialog(const Window& window, const QString& path) {
    // The zero timer fires only once an event loop runs, so this has to be called before the click
    // that opens the dialog; the dialog's own loop then delivers the answer. The path is captured
    // by value because callers pass temporaries, while the window is held by reference and must
    // outlive the call.
    QTimer::singleShot(0, [&window, path] {
        auto* dialog = window.Control<QFileDialog>("OpenD");
        // An empty path stands for the operator cancelling.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // Through QDialog, where accepting is public; the file dialog still checks the file exists.
        static_cast<QDialog*>(dialog)->accept();
    });
}

} // namespace

// Each test builds its own window, so the folder and the pictures in it are all that the tests
// share. A function whose name ends in _data fills the table for the test of the same name, which
// then runs once per row.
class LogoFunctionsTest : public QObject {
    Q_OBJECT

    // No dot in the folder's path, so that a file name without one makes a path without one.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/quillsetlogoXXXXXX")};

    // The format is given explicitly, so a name without an extension can be written too, and PNG
    // is lossless, so the dots read back are the dots drawn. A failed write ends the run through
    // qFatal, because QVERIFY returns without a value and cannot be used in a function that
    // returns a path.
    QString Save(const QString& name, const QImage& picture) const {
        const QString path = folder.filePath(name);
        if (!picture.save(path, "PNG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        // Points the QStandardPaths locations at test directories instead of the user's own. It
        // must come before the first window is built.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(folder.isValid());
        // The system's temporary path could itself contain a dot, and then the row for a path
        // without one would test nothing. A failure here stops the whole suite.
        QVERIFY(!folder.path().contains(QLatin1Char('.')));
    }

    void choosingAFileShowsTheOneBitPictureBeforeAnythingIsSent() {
        SimulatedWindow demo(Model::RT21);
        demo.ReadPrinter();
        // Ten dots do not fill whole bytes, so padding bits at the end of a row would show up as
        // extra width. The diagonal also tells a mirrored or inverted picture from a correct one.
        QImage picture(10, 4, QImage::Format_RGB32);
        picture.fill(qRgb(255, 255, 255));
        for (int y = 0; y < 4; ++y)
            picture.setPixel(y, y, qRgb(0, 0, 0));
        const QString path = Save(QStringLiteral("diagonal.png"), picture);

        ChooseInDialog(*demo.window, path);
        demo.window->Click("LogoBrowse");

        QCOMPARE(demo.window->Text("LogoFile"), path);
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Image loaded"));
        QCOMPARE(demo.window->StatusColour(), Green);
        const auto* shown = demo.window->Control<QLabel>("LogoPicture");
        QCOMPARE(shown->toolTip(), QStringLiteral("10 x 4 dots"));
        const QImage dots = shown->pixmap().toImage();
        QCOMPARE(dots.size(), QSize(10, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(dots.pixel(x, y), x == y ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QVERIFY(demo.simulator->Transcript().empty());

        // Cancelling the dialog keeps what was chosen.
        ChooseInDialog(*demo.window, QString());
        demo.window->Click("LogoBrowse");
        QCOMPARE(demo.window->Text("LogoFile"), path);
    }

    void openDialogOffersTheSupportedImages() {
        const PreferenceStore store;
        const Window window;
        const auto* dialog = window.Control<QFileDialog>("OpenD");
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("bmp"));
        // The filters are joined into one string, so a pattern is found whichever filter lists it.
        const QString filter = dialog->nameFilters().join(QLatin1Char(';'));
        QVERIFY2(filter.startsWith(QLatin1String("Supported Images (")), qPrintable(filter));
        for (const char* pattern :
             {"*.bmp", "*.gif", "*.ico", "*.tga", "*.pcx", "*.jpg", "*.tif", "*.png", "*.wmf", "*.emf",
              "*.wbmp", "*.j2k", "*.jp2", "*.jbg", "*.jpc", "*.pgx", "*.pnm", "*.ras"})
            QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
    }

    void aTypedPathIsShownWhenTheOperatorPressesEnter() {
        SimulatedWindow demo(Model::RT21);
        demo.ReadPrinter();
        auto* field = demo.window->Control<QLineEdit>("LogoFile");
        field->setFocus();
        QTest::keyClicks(field, Save(QStringLiteral("typed.png"), Black(16, 3)));
        // Real key events matter here: Return makes the line edit raise its own signals, which
        // setting the text from code does not do.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(demo.window->Control<QLabel>("LogoPicture")->toolTip(), QStringLiteral("16 x 3 dots"));
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Image loaded"));
        QVERIFY(demo.simulator->Transcript().empty());
    }

    void pictureTakesTheLimitsOfThePrinterLastIdentified() {
        SimulatedWindow demo(Model::RT37);
        demo.ReadPrinter();
        const QString path = Save(QStringLiteral("wide.png"), Black(800, 100));
        ChooseInDialog(*demo.window, path);
        demo.window->Click("LogoBrowse");
        // The picture is 800 dots wide, and 384 is what is left after the cut to 48 bytes a row.
        // Its 100 rows fit, so the height stays.
        QCOMPARE(demo.window->Control<QLabel>("LogoPicture")->toolTip(), QStringLiteral("384 x 100 dots"));

        // The picture on show is drawn again for the printer just identified.
        demo.SwapPrinter(Model::KVD730);
        demo.window->List("Printer")->setCurrentIndex(quillset::sim::FamilyOf(Model::KVD730));
        demo.window->Click("GetSettings");
        // The 192 columns cut off for the first printer are back, so the new picture cannot have
        // been made from the narrower one that was on show. The width is now 72 bytes, or 576
        // dots.
        QCOMPARE(demo.window->Control<QLabel>("LogoPicture")->toolTip(), QStringLiteral("576 x 100 dots"));
        // Redrawing leaves the status of the read in place instead of replacing it with the image
        // message.
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        ChooseInDialog(*demo.window, path);
        demo.window->Click("LogoBrowse");
        QCOMPARE(demo.window->Control<QLabel>("LogoPicture")->toolTip(), QStringLiteral("576 x 100 dots"));
    }

    void loadLogoStoresTheCutPictureAndPrintsItOnce_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<int>("bytesPerRow");
        QTest::addColumn<int>("rows");
        // Widths are in bytes: 800 dots are cut to 384, which is 48 bytes. In the last row 100
        // dots need 12 full bytes and 4 more dots, so 13 bytes. The RT-37 row is the one where the
        // height is cut, from 300 to 240.
        QTest::newRow("RT-21 cuts 800 x 100") << Model::RT21 << QSize(800, 100) << 48 << 100;
        QTest::newRow("RT-37 cuts 384 x 300") << Model::RT37 << QSize(384, 300) << 48 << 240;
        QTest::newRow("KVD-730 takes 576 x 227") << Model::KVD730 << QSize(576, 227) << 72 << 227;
        QTest::newRow("KVD-630 takes 100 x 50") << Model::KVD630 << QSize(100, 50) << 13 << 50;
    }
    void loadLogoStoresTheCutPictureAndPrintsItOnce() {
        QFETCH(Model, model);
        QFETCH(QSize, pictureSize);
        QFETCH(int, bytesPerRow);
        QFETCH(int, rows);
        SimulatedWindow demo(model);
        demo.ReadPrinter();
        const QString path =
            Save(QStringLiteral("load.png"), Black(pictureSize.width(), pictureSize.height()));
        demo.window->Control<QLineEdit>("LogoFile")->setText(path);

        demo.window->Click("LogoLoad");

        // The print follows the store, so once the logo is on the paper both commands have been
        // taken and can be counted without a further wait.
        QTRY_COMPARE_WITH_TIMEOUT(CountOfKind(*demo.simulator, PaperKind::Logo), std::size_t{1}, PaperWaitMs);
        const auto stores = demo.CommandsNamed("GS *");
        QCOMPARE(stores.size(), std::size_t{1});
        // Four bytes go ahead of the picture: two for the command, then the width in bytes and the
        // number of rows. For the first row of the table that makes 4 + 48 * 100 = 4804.
        QCOMPARE(stores[0].bytes.size(), std::size_t(4 + bytesPerRow * rows));
        QCOMPARE(int(stores[0].bytes[2]), bytesPerRow);
        QCOMPARE(int(stores[0].bytes[3]), rows);
        const auto prints = demo.CommandsNamed("GS /");
        QCOMPARE(prints.size(), std::size_t{1});
        QCOMPARE(prints[0].bytes, (std::vector<std::uint8_t>{0x1D, 0x2F, 0x00}));
        const auto stored = demo.simulator->Config().peripherals.logo;
        QCOMPARE(int(stored.widthBytes), bytesPerRow);
        QCOMPARE(int(stored.rows), rows);
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Image loaded"));
        QCOMPARE(demo.window->StatusColour(), Green);
        // The smaller of the two widths is the one shown: 800 dots cut to 48 * 8 = 384, but 100
        // dots stay 100 although their 13 bytes have room for 104.
        QCOMPARE(
            demo.window->Control<QLabel>("LogoPicture")->toolTip(),
            QStringLiteral("%1 x %2 dots").arg(std::min(pictureSize.width(), bytesPerRow * 8)).arg(rows));
    }

    void previewSendsBandsOf24RowsLeastSignificantBitFirst_data() {
        QTest::addColumn<Model>("model");
        QTest::newRow("RT-21") << Model::RT21;
        QTest::newRow("KVD-630, which stores most significant bit first") << Model::KVD630;
    }
    void previewSendsBandsOf24RowsLeastSignificantBitFirst() {
        QFETCH(Model, model);
        SimulatedWindow demo(model);
        demo.ReadPrinter();
        demo.window->Control<QLineEdit>("LogoFile")
            ->setText(Save(QStringLiteral("band.png"), Black(100, 50)));

        demo.window->Click("LogoPreview");

        // Fifty rows fill two bands of 24 and leave two rows for a third.
        QTRY_COMPARE_WITH_TIMEOUT(CountOfKind(*demo.simulator, PaperKind::RasterBand), std::size_t{3},
                                  PaperWaitMs);
        // The line spacing goes right before the first band.
        const auto commands = demo.simulator->Commands();
        // Kept in a local so that both iterators below, and the step back from the first band,
        // belong to the same container.
        const auto firstBand = std::find_if(commands.begin(), commands.end(),
                                            [](const auto& command) { return command.name == "ESC *"; });
        // The first half guards the std::prev below, which has no element to step to when the band
        // is the very first command.
        QVERIFY(firstBand != commands.begin() && firstBand != commands.end());
        QCOMPARE(std::prev(firstBand)->bytes, (std::vector<std::uint8_t>{0x1B, 0x33, 0x01}));
        const std::vector<PaperLine> bands = PaperOfKind(*demo.simulator, PaperKind::RasterBand);
        for (const PaperLine& band : bands) {
            QCOMPARE(int(band.widthBytes), 13);
            QCOMPARE(band.bitmap.size(), std::size_t{24 * 13});
        }
        // The third band: two image rows, then 22 blank ones.
        const std::vector<std::uint8_t>& last = bands[2].bitmap;
        // Rows 48 and 49 of the picture are the first two here. Byte 12 holds the last four dots,
        // 96 to 99: with the least significant bit first they give 0x0F, while the opposite order
        // would give 0xF0.
        for (std::size_t row = 0; row < 24; ++row) {
            QCOMPARE(int(last[row * 13]), row < 2 ? 0xFF : 0x00);
            QCOMPARE(int(last[row * 13 + 12]), row < 2 ? 0x0F : 0x00);
        }
        // A preview prints without touching the logo the printer has stored.
        QVERIFY(demo.CommandsNamed("GS *").empty());
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Image loaded"));
    }

    void imageFailuresSendNothingAndKeepTheirMessage_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // One row more than the 576 x 227 that the same model accepts in the load test, so the two
        // rows together pin the limit.
        QTest::newRow("576 x 228 on a KVD-730")
            << Model::KVD730 << QStringLiteral("tall.png") << QStringLiteral("Image too big!!");
        QTest::newRow("no dot in the path")
            << Model::RT21 << QStringLiteral("dotless") << QStringLiteral("Image load failed!");
        QTest::newRow("missing file")
            << Model::RT21 << QStringLiteral("missing.bmp") << QStringLiteral("Image load failed!");
    }
    void imageFailuresSendNothingAndKeepTheirMessage() {
        QFETCH(Model, model);
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QString path = folder.filePath(file);
        // The dotless file is a valid PNG that does exist, so its refusal comes from the path
        // alone. The missing file is deliberately never written.
        if (file != QLatin1String("missing.bmp"))
            QVERIFY(Black(576, 228).save(path, "PNG"));
        // A fresh window for each button keeps the status and picture of the first attempt from
        // satisfying the checks of the second.
        for (const char* button : {"LogoLoad", "LogoPreview"}) {
            SimulatedWindow demo(model);
            demo.ReadPrinter();
            demo.window->Control<QLineEdit>("LogoFile")->setText(path);
            demo.window->Click(button);
            QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: ") + message);
            QCOMPARE(demo.window->StatusColour(), Red);
            QVERIFY(demo.CommandsNamed("GS *").empty());
            QVERIFY(demo.CommandsNamed("ESC *").empty());
            QVERIFY(demo.CommandsNamed("GS /").empty());
            QVERIFY(demo.window->Control<QLabel>("LogoPicture")->pixmap().isNull());
        }
    }

    void storedLogoPrintsInEachMode_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("mode");
        // The plain button and the Normal entry must both send mode 0. In the others, 1 doubles
        // the width, 2 the height, and 3 is both together.
        QTest::newRow("Print Current Logo") << QStringLiteral("LogoPrint") << 0;
        QTest::newRow("Normal 203x203 DPI") << QStringLiteral("Normal203x203DPI1") << 0;
        QTest::newRow("Double Width 101x203 DPI") << QStringLiteral("DoubleWidth101x203DPI1") << 1;
        QTest::newRow("Double Height 203x101 DPI") << QStringLiteral("DoubleHeight203x101DPI1") << 2;
        QTest::newRow("Doubled 101x101 DPI") << QStringLiteral("Doubled101x101DPI1") << 3;
    }
    void storedLogoPrintsInEachMode() {
        QFETCH(QString, control);
        QFETCH(int, mode);
        // The printer starts with a logo one byte wide and two rows high, so printing needs no
        // picture file and no store first.
        SimulatedWindow demo(Model::RT48, [](quillset::sim::PrinterConfig& config) {
            config.peripherals.logo = {1, 2, {0x81, 0x18}};
        });
        demo.ReadPrinter();
        const auto* modes = demo.window->Control<QToolButton>("LogoModes");
        QCOMPARE(modes->menu(), demo.window->Control<QMenu>("LogoMenu"));

        // The first row of the table is a button, the others are menu actions, which are triggered
        // directly without opening the menu.
        if (control == QLatin1String("LogoPrint"))
            demo.window->Click("LogoPrint");
        else
            demo.window->Control<QAction>(qPrintable(control))->trigger();

        // The logo is followed by three empty lines, four in all, and the checks below index every
        // one of them.
        QTRY_COMPARE_WITH_TIMEOUT(demo.simulator->Paper().size(), std::size_t{4}, PaperWaitMs);
        const std::vector<PaperLine> paper = demo.simulator->Paper();
        QCOMPARE(paper[0].kind, PaperKind::Logo);
        QCOMPARE(int(paper[0].code), mode);
        for (std::size_t line = 1; line < 4; ++line)
            QCOMPARE(paper[line].text, std::string());
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void eraseIsRefusedBelowFirmware208_data() {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("erased");
        QTest::addColumn<QString>("status");
        QTest::newRow("207") << QStringLiteral("207") << false
                             << QStringLiteral(
                                    "The printer's firmware 207 cannot erase the logo; 208 or later can.");
        QTest::newRow("208") << QStringLiteral("208") << true << QStringLiteral("Operation complete!");
    }
    void eraseIsRefusedBelowFirmware208() {
        QFETCH(QString, firmware);
        QFETCH(bool, erased);
        QFETCH(QString, status);
        SimulatedWindow demo(Model::KVD630, [&](quillset::sim::PrinterConfig& config) {
            config.firmware = firmware.toStdString();
            config.peripherals.logo = {1, 1, {0xFF}};
        });
        demo.ReadPrinter();
        QVERIFY(!demo.window->Shown("LogoErase"));
        demo.window->Click("LogoErase");
        // Taken straight after the click and used for the refusal only. The branch that erases
        // asks again while it waits, since its command may still be on the way.
        const auto stores = demo.CommandsNamed("GS *");
        if (erased) {
            QTRY_COMPARE_WITH_TIMEOUT(demo.CommandsNamed("GS *").size(), std::size_t{1}, PaperWaitMs);
            // Erasing is a store with a width and height of zero, so no picture bytes follow the
            // header.
            QCOMPARE(demo.CommandsNamed("GS *")[0].bytes,
                     (std::vector<std::uint8_t>{0x1D, 0x2A, 0x00, 0x00}));
            QCOMPARE(int(demo.simulator->Config().peripherals.logo.widthBytes), 0);
        } else {
            QVERIFY(stores.empty());
            QCOMPARE(demo.window->StatusColour(), Red);
        }
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: ") + status);
    }

    // A store that takes long shows its progress, and its Cancel stops it; the printer is left
    // ready for the next connection, its half logo erased.
    void aLongStoreShowsItsProgressAndCanBeCancelled() {
        // The picture is 72 * 227 = 16344 bytes. At 9600 bits per second its data bits alone take
        // over 13 seconds, which leaves plenty of time for the dialog to appear and be cancelled.
        SimulatedWindow demo(Model::KVD730, [](PrinterConfig& config) { config.speed = 9600; });
        demo.ReadPrinter();
        Window& window = *demo.window;
        window.Control<QLineEdit>("LogoFile")->setText(Save(QStringLiteral("full.png"), Black(576, 227)));
        bool shown = false;
        int valueWhenShown = -1;
        QTimer cancel;
        cancel.setInterval(100);
        // The click below does not return until the operation has ended, so the dialog has to be
        // caught from a timer that fires meanwhile. The timer is declared after the variables it
        // captures and is therefore destroyed before them.
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            auto* dialog = window.Main().findChild<QProgressDialog*>(QStringLiteral("OperationProgress"));
            // The dialog may not exist yet or may still be hidden; later ticks find it again. Once
            // it has been cancelled, further ticks do nothing.
            if (!dialog || !dialog->isVisible() || shown)
                return;
            shown = true;
            // Read before the cancel, which resets the dialog and loses its value.
            valueWhenShown = dialog->value();
            dialog->cancel();
        });
        cancel.start();
        window.Click("LogoLoad");
        QVERIFY2(shown, "the dialog shows once the store has taken two seconds");
        QVERIFY(valueWhenShown > 0);
        // What the printer took of the picture is behind the blank rows it was given to finish.
        QVERIFY(demo.simulator->Commands().size() > 0);
        // How far it got, and what the printer holds now.
        const QRegularExpression report(QStringLiteral("^Status: Cancelled: 0 of 2 commands taken, during "
                                                       "the logo: \\d+ of 16344 bytes of the picture had "
                                                       "gone; "
                                                       "the printer holds no logo now$"));
        // The two commands are the store and the print. The store was cut short, so neither counts
        // as taken. The number of bytes gone depends on timing and is left open, while the total
        // is fixed at 72 * 227 = 16344.
        QVERIFY2(report.match(window.StatusText()).hasMatch(), qPrintable(window.StatusText()));
        // Skips the eight characters of "Status: ", so the tip has to carry the same text without
        // the prefix.
        QCOMPARE(window.StatusTip(), window.StatusText().mid(8));
        QCOMPARE(window.StatusColour(), Yellow);
        QCOMPARE(demo.simulator->Config().peripherals.logo.widthBytes, std::uint8_t{0});
        // A printer still waiting for the rest of the picture would take this request as picture
        // data and not answer, so a successful read shows that the store was properly finished.
        window.Click("GetSettings");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
    }

    void failedConnectionStopsEveryHandler() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        const Window& window = *demo.window;
        // No port is selected any more, so connecting fails. The printer was read beforehand, so
        // the window has already identified a model.
        window.List("Com")->setCurrentIndex(-1);
        // A small, valid picture, so that loading and previewing get past the image checks and
        // fail at the connection.
        window.Control<QLineEdit>("LogoFile")->setText(Save(QStringLiteral("any.png"), Black(8, 8)));
        for (const char* button : {"LogoPreview", "LogoLoad", "LogoPrint", "LogoErase"}) {
            window.Click(button);
            QVERIFY2(window.ConnectionFailed(), qPrintable(window.StatusText()));
        }
    }
};

// Supplies main with the application object that widgets need. The class is declared in this
// source file, so the moc output has to be included after it.
QTEST_MAIN(LogoFunctionsTest)
#include "LogoFunctionsTest.moc"
