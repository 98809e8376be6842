// The Traffic window against the printer simulator: it fills while an exchange runs, filters by
// channel, copies and saves what it shows, and never shows a password.
#include "app/TrafficWindow.h"

#include "WindowFixture.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using quillset::TTrafficWindow;
using quillset::sim::Model;

namespace {

QTableView* Table(TTrafficWindow* traffic) {
    return traffic->findChild<QTableView*>(QStringLiteral("TrafficTable"));
}

// The lines of every row the table holds, in order.
QStringList Lines(TTrafficWindow* traffic) {
    // Rows reach the model in batches, so the last ones may still be pending when an operation
    // returns; without this call the text could lack them.
    traffic->Model().AddPending();
    return traffic->ShownText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Goes through the main window's own click handler. QVERIFY can't be used in a helper that returns
// a value, so a window that fails to open ends the whole test program here.
TTrafficWindow* OpenTraffic(Window& window) {
    window.Main().ShowTrafficClick();
    TTrafficWindow* traffic = window.Main().TrafficWindow();
    if (!traffic || !traffic->isVisible())
        qFatal("the Traffic window did not open");
    return traffic;
}

// Answers the save dialog as the operator would once it shows.
void SaveInDialog(TTrafficWindow* traffic, const QString& path) {
    // Call this before the click on TrafficSave: the zero timer only fires on a later turn of the
    // event loop, by which time the dialog must exist, as the pointer is used unchecked.
    QTimer::singleShot(0, [traffic, path] {
        auto* dialog = traffic->findChild<QFileDialog*>(QStringLiteral("TrafficSaveD"));
        dialog->selectFile(path);
        // QFileDialog declares accept() protected while QDialog has it public; the call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Uppercase bytes with a space between, the form the traffic lines use: "Zq9W" gives "5A 71 39
// 57".
QString HexOf(const QString& text) {
    return QString::fromLatin1(text.toLatin1().toHex(' ').toUpper());
}

} // namespace

class TrafficWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Test mode points Qt's standard paths at separate test folders, so the user's own settings
    // stay out of the runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows come in while Get Information still runs, a batch at a time, not only at its end.
    void fillsWhileTheExchangeRuns() {
        SimulatedWindow demo(Model::KVD730);
        Window& window = *demo.window;
        TTrafficWindow* traffic = OpenTraffic(window);
        int insertionsWhileBusy = 0;
        int insertions = 0;
        // Connected before the click so that no batch is missed; rows that came only after the
        // operation had ended would leave insertionsWhileBusy at 0.
        connect(&traffic->Model(), &QAbstractItemModel::rowsInserted, this, [&] {
            ++insertions;
            insertionsWhileBusy += window.Main().Busy() ? 1 : 0;
        });
        window.Click("GetSettings");
        QVERIFY(insertionsWhileBusy > 0);
        const QStringList lines = Lines(traffic);
        // Batches must average more than four rows: 48 lines allow at most 11 insertions. Lines()
        // has run by now, so its final batch is counted too.
        QVERIFY2(insertions < lines.size() / 4, "rows are added in batches");
        QVERIFY(lines.size() > 40);
        QVERIFY(lines.filter(QStringLiteral("ESC Z identify  |  01 02 00 02 1B 5A")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("identification: KVD-730, firmware 215")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("serial number TRV730042KV05")).size() == 1);

        // The Misc page that Get Information has shown opens it too; a hidden window hears nothing.
        traffic->hide();
        // Lines() has already emptied the pending rows, so this count is complete. The
        // AddPending() after the next exchange would bring out anything recorded while the window
        // was hidden.
        const int rows = traffic->Model().rowCount();
        window.Click("GetSettings");
        traffic->Model().AddPending();
        QCOMPARE(traffic->Model().rowCount(), rows);
        window.Click("ShowTraffic");
        QVERIFY(traffic->isVisible());
        window.Click("GetSettings");
        traffic->Model().AddPending();
        QVERIFY(traffic->Model().rowCount() > rows);
    }

    void filtersByChannel_data() {
        QTest::addColumn<QString>("channel");
        QTest::newRow("printer") << "1";
        QTest::newRow("contactless reader") << "16";
        QTest::newRow("before the link protocol") << "raw";
    }
    void filtersByChannel() {
        QFETCH(QString, channel);
        SimulatedWindow demo(Model::KVD730);
        Window& window = *demo.window;
        TTrafficWindow* traffic = OpenTraffic(window);
        window.Click("GetSettings");
        traffic->Model().AddPending();
        auto* channels = traffic->findChild<QComboBox*>(QStringLiteral("TrafficChannel"));
        const int index = channels->findText(channel);
        // findText() gives -1 for a channel that isn't listed, and entry 0 is the one that shows
        // every channel, so only a positive index is a real filter.
        QVERIFY(index > 0);
        channels->setCurrentIndex(index);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the test emits it itself.
        emit channels->activated(index);

        // The expected count comes from the unfiltered model and is compared with the model behind
        // the table. Requiring it to be above zero keeps an empty table from passing.
        int expected = 0;
        for (int row = 0; row < traffic->Model().rowCount(); ++row)
            expected += traffic->Model().Event(row).channel == channel.toStdString() ? 1 : 0;
        const QAbstractItemModel* shown = Table(traffic)->model();
        QCOMPARE(shown->rowCount(), expected);
        QVERIFY(expected > 0);
        for (int row = 0; row < shown->rowCount(); ++row)
            QCOMPARE(shown->index(row, quillset::TTrafficModel::ChannelColumn).data().toString(), channel);

        channels->setCurrentIndex(0);
        emit channels->activated(0);
        QCOMPARE(shown->rowCount(), traffic->Model().rowCount());
    }

    void copiesTheSelectedRowsAsLines() {
        SimulatedWindow demo(Model::RT37);
        Window& window = *demo.window;
        TTrafficWindow* traffic = OpenTraffic(window);
        window.Click("GetSettings");
        const QStringList lines = Lines(traffic);
        QTableView* table = Table(traffic);
        // Rows 3 and 5 with a gap at 4 show that the copy takes the selected rows and not the
        // range between them. No filter is set, so table rows and indexes into lines agree.
        table->selectRow(3);
        table->selectionModel()->select(table->model()->index(5, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        traffic->findChild<QPushButton*>(QStringLiteral("TrafficCopy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 lines[3] + QLatin1Char('\n') + lines[5] + QLatin1Char('\n'));
    }

    // A WiFi Set Settings: the printer gets the password, the view, its copy and its file a "****".
    void showsTheWifiPasswordAsAFixedMask() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        TTrafficWindow* traffic = OpenTraffic(window);
        window.Control<QLineEdit>("KVD730WFAddress")->setText(QStringLiteral("192.168.1.20"));
        window.Control<QLineEdit>("KVD730WFMask")->setText(QStringLiteral("255.255.255.0"));
        window.Control<QLineEdit>("KVD730WFSSID")->setText(QStringLiteral("SHOP"));
        window.Control<QLineEdit>("KVD730WFPassword")->setText(QStringLiteral("Zq9WvXk7"));
        window.Click("KVD730WFApply");
        QCOMPARE(window.StatusText(), QStringLiteral("Status: Operation complete!"));
        // Shows that the command really reached the printer, so a missing password below can't be
        // due to nothing having been sent.
        QCOMPARE(demo.CommandsNamed("ESC yWAN:").size(), std::size_t{1});

        const QString shown = Lines(traffic).join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(QStringLiteral("ESC yWAN: WiFi settings ****")), qPrintable(shown));
        // No row has been selected, yet the clipboard is expected to hold the masked line.
        traffic->findChild<QPushButton*>(QStringLiteral("TrafficCopy"))->click();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("traffic.txt"));
        SaveInDialog(traffic, path);
        traffic->findChild<QPushButton*>(QStringLiteral("TrafficSave"))->click();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString file = QString::fromUtf8(saved.readAll());
        QCOMPARE(file, traffic->ShownText());

        QString cells;
        // Reads each cell as well, since a column could show something that ShownText() leaves
        // out. The line breaks keep neighbouring cells from running together into a false match.
        const QAbstractItemModel* table = Table(traffic)->model();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                cells += table->index(row, column).data().toString() + QLatin1Char('\n');
        for (const QString& text : {cells, QGuiApplication::clipboard()->text(), file}) {
            // Finding the mask first proves that the text includes the WiFi command; an empty text
            // would otherwise pass the two checks after it.
            QVERIFY(text.contains(QStringLiteral("****")));
            QVERIFY(!text.contains(QStringLiteral("Zq9WvXk7")));
            // The password could also leak through the bytes in hex. Four characters are enough to
            // find it even where the hex is cut off further on.
            QVERIFY(!text.contains(HexOf(QStringLiteral("Zq9W"))));
        }
    }
};

QTEST_MAIN(TrafficWindowTest)
#include "TrafficWindowTest.moc"
