// The Paper panel of demonstration mode, on the real window offscreen.
#include "app/PaperPanel.h"

#include "WindowFixture.h"
#include "paper/PaperRenderer.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

using quillset::TPaperPanel;
using quillset::sim::Model;

namespace {

constexpr int PaperWaitMs = 5000;

} // namespace

// A failed QCOMPARE or QVERIFY returns from its slot at once, so the later steps of a slot can
// build on the earlier ones. Each slot makes its own simulator and window.
class PaperPanelTest : public QObject {
    Q_OBJECT

private slots:
    // What the panel shows is the paper as the renderer draws it, and it grows with each print.
    void showsTheRollGrowingAsThePrinterPrints() {
        SimulatedWindow demo(Model::KVD730);
        demo.ReadPrinter();
        TPaperPanel* panel = quillset::AttachPaperPanel(demo.window->Main(), *demo.simulator);
        QTRY_VERIFY(panel->isVisible());
        // The height before any print is the baseline, so growth is tested without fixing a pixel
        // count.
        const int blank = panel->Roll().height();
        demo.window->Control<QLineEdit>("PrintBarData")->setText(QStringLiteral("012345678905"));
        demo.window->Click("PrintBarcode");
        QCOMPARE(demo.window->StatusText(), QStringLiteral("Status: Operation complete!"));
        QTRY_VERIFY_WITH_TIMEOUT(panel->Roll().height() > blank, PaperWaitMs);
        const int afterOne = panel->Roll().height();
        demo.window->Click("PrintBarcode");
        QTRY_VERIFY_WITH_TIMEOUT(panel->Roll().height() > afterOne, PaperWaitMs);
        // The height can pass the mark before the whole second print is drawn, so the panel looks
        // again just before the simulator's paper is taken for comparison.
        panel->LookAtPaper();
        const std::vector<quillset::sim::PaperLine> paper = demo.simulator->Paper();
        const QImage expected =
            quillset::paper::RenderPaper(paper, quillset::paper::PrintHeadOf(Model::KVD730));
        QCOMPARE(panel->Roll(), expected);
        const auto* view = panel->findChild<QLabel*>(QStringLiteral("PaperView"));
        QCOMPARE(view->pixmap().size(), expected.size());
    }

    // Beside the window, or where it covers least of it, and inside the screen at every scale.
    void opensBesideTheWindowInsideTheScreen() {
        SimulatedWindow demo(Model::KVD730);
        TPaperPanel* panel = quillset::AttachPaperPanel(demo.window->Main(), *demo.simulator);
        QTRY_VERIFY(panel->isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        qDebug() << screen << panel->frameGeometry() << panel->minimumSize()
                 << demo.window->Main().frameGeometry();
        QVERIFY(screen.contains(panel->frameGeometry()));
        const QRect mainFrame = demo.window->Main().frameGeometry();
        // Overlap is forbidden only where the screen is wide enough: 1920 less a window of 620
        // leaves 1300, so a panel of 400 must stand clear; a screen of 800 leaves 180, and overlap
        // is accepted.
        if (screen.width() - mainFrame.width() >= panel->frameGeometry().width())
            QVERIFY(!panel->frameGeometry().intersects(mainFrame));
    }

    void zoomsAndSavesAndHidesWithF11() {
        SimulatedWindow demo(Model::RT37);
        quillset::TMainF& main = demo.window->Main();
        TPaperPanel* panel = quillset::AttachPaperPanel(main, *demo.simulator);
        auto* zoom = panel->findChild<QComboBox*>(QStringLiteral("PaperZoom"));
        auto* view = panel->findChild<QLabel*>(QStringLiteral("PaperView"));
        const QSize natural = panel->Roll().size();
        zoom->setCurrentIndex(zoom->findData(200));
        // Setting the index in code does not emit activated, which Qt keeps for a choice by the
        // user, so the test emits it.
        emit zoom->activated(zoom->currentIndex());
        QCOMPARE(view->pixmap().size(), natural * 2);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("paper.png"));
        panel->findChild<QPushButton*>(QStringLiteral("PaperSave"))->click();
        auto* dialog = panel->findChild<QFileDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        dialog->selectFile(path);
        // accept is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        // QImage equality also compares the pixel format, hence the conversion. The saved picture
        // keeps the roll's natural size although the view stands at 200.
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_Grayscale8), panel->Roll());

        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F11);
        QVERIFY(panel->isHidden());
        // The key must reach an active main window, so it is activated again before the second
        // press.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F11);
        QVERIFY(panel->isVisible());
        QVERIFY2(panel->isFloating(), "beside the window, which keeps its size");
    }
};

// Supplies main with the application object; the moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(PaperPanelTest)
#include "PaperPanelTest.moc"
