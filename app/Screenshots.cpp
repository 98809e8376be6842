// quillset-screenshots DIR: pictures of every page the window shows after Get Information on
// the printer simulator, for the README, at the scale the program runs at (QT_FONT_DPI=144 for
// 150 %), named MODEL-PAGE-PERCENT.png. Run offscreen (QT_QPA_PLATFORM=offscreen).
#include "app/Application.h"
#include "app/Mainform.h"
#include "app/PaperPanel.h"
#include "app/pages/ModemPage.h"
#include "logo/ImageFile.h"
#include "sim/PrinterSimulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace quillset;

namespace {

// A picture that cannot be written ends the run, saying which and why.
bool WritePicture(const QImage& picture, const QString& file) {
    std::string error;
    if (WriteImageWhole(picture, file.toStdString(), "PNG", error))
        return true;
    std::fprintf(stderr, "quillset-screenshots: %s\n", error.c_str());
    return false;
}

// Shoots the tabs that Get Information shows for the model, and the Modem page that the operator
// opens; only includes pages in `only` when given.
bool ShootModel(sim::Model model, const QDir& target, const QStringList& only) {
    sim::PrinterSimulator simulator(model);
    if (!simulator.Start())
        return false;
    TMainF window({QString::fromStdString(simulator.PortName()), sim::FamilyOf(model)});
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("GetSettings"))->click();
    window.Modem().ShowModemPage();
    const int percent = qRound(window.devicePixelRatioF() * 100);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tab"));
    const QString key =
        QString::fromUtf8(sim::ModelKey(model).data(), static_cast<int>(sim::ModelKey(model).size()));
    for (int index = 0; index < tabs->count(); ++index) {
        const QString page = tabs->widget(index)->objectName();
        if (!tabs->isTabVisible(index) || (!only.isEmpty() && !only.contains(page)))
            continue;
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        const QString file = target.filePath(QStringLiteral("%1-%2-%3.png").arg(key, page).arg(percent));
        if (!WritePicture(window.grab().toImage(), file))
            return false;
        std::printf("%s\n", qPrintable(file));
    }
    return true;
}

// The window of demonstration mode with its Paper panel, after a self-test, a barcode and a QR
// Code printed from the Barcode page.
bool ShootPaperPanel(const QDir& target) {
    sim::PrinterSimulator simulator(sim::PrinterConfig::ForDemo(sim::Model::KVD730));
    if (!simulator.Start())
        return false;
    TMainF window({QString::fromStdString(simulator.PortName()), sim::FamilyOf(sim::Model::KVD730)});
    TPaperPanel* panel = AttachPaperPanel(window, simulator);
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("GetSettings"))->click();
    window.findChild<QPushButton*>(QStringLiteral("PrintShortTest"))->click();
    auto* type = window.findChild<QComboBox*>(QStringLiteral("PrintBarType"));
    auto* data = window.findChild<QLineEdit*>(QStringLiteral("PrintBarData"));
    auto* print = window.findChild<QPushButton*>(QStringLiteral("PrintBarcode"));
    type->setCurrentText(QStringLiteral("EAN-13"));
    data->setText(QStringLiteral("590123412345"));
    print->click();
    // As the operator chooses it, with its size list, and a size that scanners read.
    type->setCurrentText(QStringLiteral("QR Code"));
    emit type->activated(type->currentIndex());
    window.findChild<QComboBox*>(QStringLiteral("PrintBarSize"))->setCurrentText(QStringLiteral("8"));
    data->setText(QStringLiteral("https://example.invalid/quillset"));
    print->click();
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("Tab"));
    tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("TabBarcode")));
    QApplication::processEvents();
    panel->LookAtPaper();
    QApplication::processEvents();
    // The two windows side by side, as the operator sees them.
    const QPixmap main = window.grab();
    const QPixmap paper = panel->grab();
    QPixmap both(main.width() + paper.width(), std::max(main.height(), paper.height()));
    both.setDevicePixelRatio(main.devicePixelRatio());
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, main);
    painter.drawPixmap(qRound(main.width() / main.devicePixelRatio()), 0, paper);
    painter.end();
    const int percent = qRound(window.devicePixelRatioF() * 100);
    const QString file = target.filePath(QStringLiteral("kvd730-PaperPanel-%1.png").arg(percent));
    if (!WritePicture(both.toImage(), file))
        return false;
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillset-screenshots DIR\n");
        return 2;
    }
    const QDir target(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(target.path())) {
        std::fprintf(stderr, "quillset-screenshots: cannot make the folder %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    // The pictures must not depend on, nor change, the preferences of whoever runs this.
    const QTemporaryDir preferences;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    const bool shot = ShootModel(sim::Model::KVD730, target, {}) &&
                      ShootModel(sim::Model::RT37, target, {QStringLiteral("TabSetupRT37")}) &&
                      ShootPaperPanel(target);
    return shot ? EXIT_SUCCESS : EXIT_FAILURE;
}
