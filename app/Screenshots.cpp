// quillset-screenshots DIR: pictures of every page the window shows after Get Information on
// the printer simulator, for the README, at the scale the program runs at (QT_FONT_DPI=144 for
// 150 %), named MODEL-PAGE-PERCENT.png. Run offscreen (QT_QPA_PLATFORM=offscreen).
#include "app/Application.h"
#include "app/Mainform.h"
#include "sim/PrinterSimulator.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace quillset;

namespace {

// Shoots the tabs that Get Information shows for the model, and the Modem page that the operator
// opens; only includes pages in `only` when given.
bool ShootModel(sim::Model model, const QDir& target, const QStringList& only) {
    sim::PrinterSimulator simulator(model);
    if (!simulator.Start())
        return false;
    TMainF window({QString::fromStdString(simulator.PortName()), sim::FamilyOf(model)});
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("GetSettings"))->click();
    window.ShowModemPage();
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
        if (!window.grab().save(file))
            return false;
        std::printf("%s\n", qPrintable(file));
    }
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
    if (!QDir().mkpath(target.path()))
        return EXIT_FAILURE;
    // The pictures must not depend on, nor change, the preferences of whoever runs this.
    const QTemporaryDir preferences;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    const bool shot = ShootModel(sim::Model::KVD730, target, {}) &&
                      ShootModel(sim::Model::RT37, target, {QStringLiteral("TabSetupRT37")});
    return shot ? EXIT_SUCCESS : EXIT_FAILURE;
}
