// Where the windows and dialogs of the program open, at whatever scale the test runs (ctest runs
// it at 100, 125 and 200 %): the traffic view beside the main window and inside the screen, the
// window where the operator left it, and file dialogs in a folder of the operator's with a name
// proposed.
#include "app/Placement.h"

#include "WindowFixture.h"
#include "app/TrafficWindow.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

using quillset::sim::Model;

namespace {

QRect Screen() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Answers the next run of the dialog with the file, or cancels it for an empty path; what the
// dialog showed when it opened is kept.
struct DialogAnswer {
    QString folder;
    QString proposed;
    QSize size;
};
void Answer(QFileDialog* dialog, const QString& path, DialogAnswer& seen) {
    QTimer::singleShot(0, dialog, [dialog, path, &seen] {
        seen.folder = dialog->directory().absolutePath();
        const QStringList selected = dialog->selectedFiles();
        seen.proposed = selected.isEmpty() ? QString() : QFileInfo(selected.constFirst()).fileName();
        seen.size = dialog->size();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Main window and screen in frame coordinates, and the size of the window to place.
    void besideTheWindowAndInsideTheScreen_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1920, 1080);
        QTest::newRow("room on the right")
            << QRect(100, 50, 620, 560) << screen << QSize(400, 560) << 0 << QRect(728, 50, 400, 560);
        QTest::newRow("room on the left only")
            << QRect(1200, 50, 620, 560) << screen << QSize(400, 560) << 0 << QRect(792, 50, 400, 560);
        // 125 % on a screen of 1366 x 768: the main window far right, low down.
        QTest::newRow("pushed up into the screen") << QRect(500, 300, 776, 700) << QRect(0, 0, 1093, 614)
                                                   << QSize(500, 700) << 0 << QRect(0, 0, 500, 614);
        QTest::newRow("no room on either side") << QRect(200, 0, 620, 560) << QRect(0, 0, 1000, 700)
                                                << QSize(400, 560) << 0 << QRect(0, 0, 400, 560);
        // 200 % on a screen of 1920 x 1080: larger than the screen, it is made to fit.
        QTest::newRow("too large for the screen") << QRect(0, 0, 1240, 1080) << QRect(0, 0, 960, 540)
                                                  << QSize(1800, 1000) << 0 << QRect(0, 0, 960, 540);
        // 125 % on a screen of 1920 x 1080, the window in the middle: narrower, on the wider side.
        QTest::newRow("narrower beside") << QRect(462, 158, 615, 549) << QRect(0, 0, 1536, 864)
                                         << QSize(678, 549) << 200 << QRect(0, 158, 454, 549);
        QTest::newRow("on a second screen") << QRect(2000, 100, 620, 560) << QRect(1920, 0, 1280, 1024)
                                            << QSize(400, 560) << 0 << QRect(2628, 100, 400, 560);
    }
    void besideTheWindowAndInsideTheScreen() {
        QFETCH(QRect, main);
        QFETCH(QRect, screen);
        QFETCH(QSize, size);
        QFETCH(int, minimumWidth);
        QFETCH(QRect, placed);
        const QRect result = quillset::PlaceBeside(main, screen, size, minimumWidth);
        QCOMPARE(result, placed);
        QVERIFY(screen.contains(result));
    }

    void trafficViewOpensInsideTheScreen() {
        SimulatedWindow demo(Model::KVD730);
        demo.window->Main().ShowTrafficClick();
        quillset::TTrafficWindow* traffic = demo.window->Main().TrafficWindow();
        QVERIFY(traffic->isVisible());
        QVERIFY2(Screen().contains(traffic->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(traffic->frameGeometry().x())
                                .arg(traffic->frameGeometry().y())
                                .arg(traffic->frameGeometry().width())
                                .arg(traffic->frameGeometry().height())));
        const QRect mainFrame = demo.window->Main().frameGeometry();
        const bool roomBeside = Screen().width() - mainFrame.width() >= traffic->frameGeometry().width();
        if (roomBeside)
            QVERIFY(!traffic->frameGeometry().intersects(mainFrame));
    }

    void windowOpensWhereItWasLeft() {
        const PreferenceStore store;
        const QPoint left(Screen().left() + 11, Screen().top() + 7);
        {
            Window window;
            window.Main().move(left);
            QTRY_COMPARE(window.Main().pos(), left);
            window.Close();
        }
        QCOMPARE(store.Read(QStringLiteral("WindowPosition")).toPoint(), left);
        {
            const Window window;
            QCOMPARE(window.Main().pos(), left);
        }
        // Left on a screen that is gone.
        store.Write(QStringLiteral("WindowPosition"), QPoint(-5000, -5000));
        const Window window;
        QVERIFY(window.Main().pos() != QPoint(-5000, -5000));
    }

    // Save Settings proposes the model and serial number of the printer read, in the documents
    // folder at first, then in the folder the operator last chose; the dialog is wide enough for
    // its columns and leaves no completer list behind.
    void fileDialogsStartInTheOperatorsFolderAndProposeAName() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        Window& window = *demo.window;
        auto* dialog = window.Control<QFileDialog>("SettingsD");
        const QTemporaryDir folder;
        DialogAnswer seen;
        Answer(dialog, folder.filePath(QStringLiteral("chosen.json")), seen);
        window.Click("KVD730SaveSettings");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(seen.folder,
                 QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
        QCOMPARE(seen.proposed, QStringLiteral("KVD-730-TRV730042KV05.json"));
        QVERIFY2(seen.size.width() > 613 || seen.size.width() >= Screen().width() * 8 / 10,
                 qPrintable(QString::number(seen.size.width())));
        QVERIFY(seen.size.width() <= Screen().width() && seen.size.height() <= Screen().height());
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("chosen.json"))));
        for (const QCompleter* completer : dialog->findChildren<QCompleter*>())
            QVERIFY(!completer->popup() || !completer->popup()->isVisible());

        Answer(dialog, QString(), seen);
        window.Click("KVD730LoadSettings");
        QCOMPARE(seen.folder, QDir(folder.path()).absolutePath());
        window.Close();
        QCOMPARE(demo.preferences.Read(QStringLiteral("FileDialogFolder")).toString(), QString());
    }
};

QTEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
