// Set Settings on both Setup pages with each reading of its read-back lost in turn, the command
// taken and left unanswered: the status line says "Not read" of exactly that reading, never that a
// setting did not take, and "Operation complete!" only where nothing is missing (a reading that
// came another way, or a settings block of a part that the printer may not have and that the page
// does not write).
#include "PauseRecorder.h"
#include "WindowFixture.h"
#include "support/CommandRecord.h"

#include <QDir>
#include <map>

using quillset::sim::Model;
using quillset::sim::PrinterConfig;

namespace {

struct Page {
    Model model;
    const char* setSettings;
    quillset::test::ConfigChange printer;
    std::vector<std::string> readBack; // as ReadingName names them, in order
    std::set<std::string> unanswered;  // never answered: there is no reply to lose
};

Page PageOf(Model model) {
    if (model == Model::RT37)
        return {Model::RT37,
                "RT37SetSettings",
                [](PrinterConfig& config) { config.startInLinkMode = true; },
                {"GS ) 6", "GS ) 0", "GS ) 1", "GS ) 2", "GS ) 3", "GS ) 4", "GS ) 5", "GS ) 16", "GS ) 17",
                 "GS ) 99", "GS ) 30", "GS ) 31", "GS ) 32", "GS ) 33", "ESC N", "ESC s 4"},
                {"ESC s 4"}}; // no LAN module
    return {Model::KVD730,
            "KVD730SetSettings",
            // With a LAN module, so that every settings block is read back.
            [](PrinterConfig& config) {
                config.info.lan = quillset::sim::SettingsFields{
                    {1, "C0A8000A"}, {2, "FFFFFF00"}, {3, "C0A80001"}, {4, "2710"}, {5, "00:1B:2C:3D:4E:5F"}};
            },
            {"ESC Z", "ESC N", "ESC s 1", "ESC s 5", "ESC s 6", "ESC s 4"},
            {}};
}

// What the status line says when the reading is lost: the reading named as the operation names
// it, or complete.
QString StatusWithout(const std::string& reading, bool shortSerialAsked) {
    static const std::map<std::string, QString> names{
        {"ESC Z", QStringLiteral("the identification")},
        {"ESC N", QStringLiteral("the serial number")},
        {"ESC s 1", QStringLiteral("the general settings")},
    };
    // Blocks of parts a printer may lack read as not fitted, and the page writes none of them;
    // the short serial number stands in for the long one.
    if (reading == "ESC s 4" || reading == "ESC s 5" || reading == "ESC s 6" ||
        (reading == "ESC N" && shortSerialAsked))
        return QStringLiteral("Status: Operation complete!");
    const auto named = names.find(reading);
    const QString what =
        named != names.end()
            ? named->second
            : QStringLiteral("register %1")
                  .arg(QString::fromStdString(reading.substr(std::string_view("GS ) ").size())));
    return QStringLiteral("Status: Not read: %1 (the printer sent no answer)").arg(what);
}

QDir BackupFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                QStringLiteral("/backups"));
}

} // namespace

Q_DECLARE_METATYPE(Model)

class ReadBackWindowTest : public QObject {
    Q_OBJECT

    // The commands of a clean Set Settings of each page, made once.
    std::map<Model, std::vector<quillset::sim::Command>> clean_;

    const std::vector<quillset::sim::Command>& CleanRun(const Page& page) {
        auto& record = clean_[page.model];
        if (!record.empty())
            return record;
        SimulatedWindow demo(page.model, page.printer);
        const PauseRecorder pauses;
        demo.ReadPrinter();
        demo.window->Click(page.setSettings);
        if (demo.window->StatusText() != QStringLiteral("Status: Operation complete!"))
            qWarning("the clean run ended: %s", qPrintable(demo.window->StatusText()));
        quillset::test::WaitUntilTheRecordStandsStill(*demo.simulator);
        record = demo.simulator->Commands();
        return record;
    }

    static void AddReadings(Model model) {
        QTest::addColumn<Model>("model");
        QTest::addColumn<int>("withheld");
        const Page page = PageOf(model);
        for (std::size_t at = 0; at < page.readBack.size(); ++at)
            if (!page.unanswered.contains(page.readBack[at]))
                QTest::newRow(page.readBack[at].c_str()) << model << static_cast<int>(at);
    }

    void SetSettingsWithAReadingLost() {
        QFETCH(Model, model);
        QFETCH(int, withheld);
        const Page page = PageOf(model);
        const std::vector<quillset::sim::Command>& clean = CleanRun(page);
        const quillset::test::ReadBack readBack = quillset::test::ReadBackOf(clean);
        QCOMPARE(readBack.readings, page.readBack);
        const std::string reading = page.readBack[static_cast<std::size_t>(withheld)];

        // The page as the clean run wrote it: the settings the window starts with.
        SimulatedWindow demo(page.model, page.printer);
        const PauseRecorder pauses;
        demo.ReadPrinter();
        demo.simulator->Update([&](PrinterConfig& config) {
            quillset::test::WithholdReplyTo(config.faults, clean,
                                            readBack.first + static_cast<std::size_t>(withheld));
        });
        demo.window->Click(page.setSettings);
        const QString status = demo.window->StatusText();
        QVERIFY2(!status.contains(QStringLiteral("did not take")), qPrintable(status));
        QCOMPARE(status, StatusWithout(reading, !demo.CommandsNamed("ESC n").empty()));
        QCOMPARE(demo.window->StatusColour(), status.contains(QStringLiteral("complete")) ? Green : Red);
        // The rest of the read-back was read all the same.
        quillset::test::WaitUntilTheRecordStandsStill(*demo.simulator);
        QCOMPARE(demo.simulator->Commands().size(),
                 clean.size() + (demo.CommandsNamed("ESC n").empty() ? 0 : 1));
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { BackupFolder().removeRecursively(); }
    void cleanupTestCase() { BackupFolder().removeRecursively(); }

    void rt37PageWithAReadingOfTheReadBackLost_data() { AddReadings(Model::RT37); }
    void rt37PageWithAReadingOfTheReadBackLost() { SetSettingsWithAReadingLost(); }
    void kvdPageWithAReadingOfTheReadBackLost_data() { AddReadings(Model::KVD730); }
    void kvdPageWithAReadingOfTheReadBackLost() { SetSettingsWithAReadingLost(); }
};

QTEST_MAIN(ReadBackWindowTest)
#include "ReadBackWindowTest.moc"
