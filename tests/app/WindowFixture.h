#pragma once

#include "app/Mainform.h"
#include "app/MessageBox.h"
#include "app/pages/ModemPage.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/SimulatorStart.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

// The texts of a combo box's items, in order.
inline QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int index = 0; index < list->count(); ++index)
        items << list->itemText(index);
    return items;
}

// A preference store of the test's own, so that no test reads or changes the preferences of
// whoever runs it.
class PreferenceStore {
public:
    PreferenceStore() { UseFolder(folder_.path()); }

    static void UseFolder(const QString& path) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    }
    QString FilePath() const { return folder_.filePath(QStringLiteral("Tarvic Ltd/Quillset.conf")); }

    void Write(const QString& name, const QVariant& value) const {
        QSettings store(QStringLiteral("Tarvic Ltd"), QStringLiteral("Quillset"));
        store.setValue(name, value);
    }
    // The values as they stand in the file.
    QVariant Read(const QString& name) const {
        const QSettings store(FilePath(), QSettings::IniFormat);
        return store.value(name);
    }
    bool Exists() const { return QFileInfo::exists(FilePath()); }
    // Any file of the store's folder, such as the file dialog's QtProject.conf.
    bool Holds(const QString& name) const { return QFileInfo::exists(folder_.filePath(name)); }

private:
    QTemporaryDir folder_;
};

// Takes every message box the window shows while it lives.
class MessageLog {
public:
    MessageLog() {
        previous_ = quillset::SetMessageInterceptor(
            [this](const QString& text, quillset::MessageKind) { messages.push_back(text); });
    }
    ~MessageLog() { quillset::SetMessageInterceptor(std::move(previous_)); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages;

private:
    quillset::MessageInterceptor previous_;
};

// The real window, found by the names of its controls.
class Window {
public:
    explicit Window(const quillset::TStartOptions& options = {})
        : window_(std::make_unique<quillset::TMainF>(options)) {
        window_->show();
    }

    quillset::TMainF& Main() const { return *window_; }
    template <class T = QWidget> T* Control(const char* name) const {
        T* control = window_->findChild<T*>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    QComboBox* List(const char* name) const { return Control<QComboBox>(name); }
    QListWidget* CheckList(const char* name) const { return Control<QListWidget>(name); }
    bool Checked(const char* list, int row) const {
        return CheckList(list)->item(row)->checkState() == Qt::Checked;
    }
    QString Text(const char* edit) const { return Control<QLineEdit>(edit)->text(); }
    int Value(const char* spin) const { return Control<QSpinBox>(spin)->value(); }

    QTabWidget* Tabs() const { return Control<QTabWidget>("Tab"); }
    // Names of the pages whose tabs are shown, in tab order.
    QStringList VisibleTabs() const {
        QStringList names;
        for (int index = 0; index < Tabs()->count(); ++index)
            if (Tabs()->isTabVisible(index))
                names << Tabs()->widget(index)->objectName();
        return names;
    }
    // Shown within its page (the page itself may be on a hidden tab).
    bool Shown(const char* name) const { return !Control(name)->isHidden(); }

    QString StatusText() const { return Control<QLabel>("StatusPanel")->text(); }
    QString StatusTip() const { return Control<QLabel>("StatusPanel")->toolTip(); }
    QColor StatusColour() const { return Control<QStatusBar>("Status")->palette().color(QPalette::Window); }
    // "Printer connection failed!" in red, with the reason behind it on the line and in its tip.
    bool ConnectionFailed() const {
        const QString failed = QStringLiteral("Status: Printer connection failed! ");
        return StatusText().startsWith(failed) && StatusText().mid(failed.size()) == StatusTip() &&
               !StatusTip().isEmpty() && StatusColour() == QColor(255, 0, 0);
    }

    // As the operator clicks: a control that is disabled, or on a page not shown, takes no click,
    // and a test that clicks one is told so.
    void Click(const char* button) const {
        QAbstractButton* control = Control<QAbstractButton>(button);
        if (!control->isEnabled()) {
            QTest::qFail(qPrintable(QStringLiteral("%1 is not enabled").arg(QLatin1String(button))), __FILE__,
                         __LINE__);
            return;
        }
        control->click();
    }
    // The page that holds the control in front, as the operator has it when pressing it.
    void TurnTo(const char* control) const {
        for (QWidget* page = Control(control); page; page = page->parentWidget())
            if (Tabs()->indexOf(page) >= 0)
                Tabs()->setCurrentWidget(page);
    }
    void Close() {
        window_->close();
        window_.reset();
    }

private:
    std::unique_ptr<quillset::TMainF> window_;
};

// A printer simulator started for the test and the window pointed at it, as --simulate does.
class SimulatedWindow {
public:
    explicit SimulatedWindow(quillset::sim::Model model, const quillset::test::ConfigChange& change = {})
        : simulator(quillset::test::StartSimulator(model, change)) {
        if (!simulator)
            qFatal("no pseudo-terminal for the printer simulator");
        window = std::make_unique<Window>(quillset::TStartOptions{
            QString::fromStdString(simulator->PortName()), quillset::sim::FamilyOf(model)});
        // The operator knows the printer's speed.
        window->List("Speed")->setCurrentText(QStringLiteral("%1 Bps").arg(simulator->Config().speed));
    }

    // Get Information, as an operator begins: it shows the pages of the printer, whose buttons a
    // test then presses. The printer's record starts afresh after it.
    void ReadPrinter() const {
        window->Click("GetSettings");
        simulator->ClearTranscript();
    }

    // Another printer on the port the window reads, as when the operator moves the cable to it
    // after a Get Information: the pages still show the first printer's.
    void SwapPrinter(quillset::sim::Model model, const quillset::test::ConfigChange& change = {}) {
        std::unique_ptr<quillset::sim::PrinterSimulator> other =
            quillset::test::StartSimulator(model, change);
        if (!other)
            qFatal("no pseudo-terminal for the printer simulator");
        QComboBox* com = window->List("Com");
        com->addItem(QString::fromStdString(other->PortName()));
        com->setCurrentIndex(com->count() - 1);
        window->List("Speed")->setCurrentText(QStringLiteral("%1 Bps").arg(other->Config().speed));
        simulator = std::move(other);
    }

    // The names of the commands the printer decoded since its record was last cleared, in order.
    std::vector<std::string> CommandNames() const {
        quillset::test::WaitUntilTheRecordStandsStill(*simulator);
        std::vector<std::string> names;
        for (const quillset::sim::Command& command : simulator->Commands())
            names.push_back(command.name);
        return names;
    }
    // What a connection alone sends the printer, with the family and the speed the window has
    // chosen: all that a refused operation may send. The printer's record is cleared after it.
    std::vector<std::string> ConnectionCommandNames() const {
        simulator->ClearTranscript();
        quillset::TDPrinter printer;
        const auto family = static_cast<std::uint8_t>(window->List("Printer")->currentIndex());
        if (printer.Connect(family, simulator->PortName(), simulator->Config().speed))
            printer.Disconnect();
        const std::vector<std::string> names = CommandNames();
        simulator->ClearTranscript();
        return names;
    }

    std::vector<quillset::sim::Command> CommandsNamed(const std::string& name) const {
        return quillset::test::CommandsNamed(*simulator, name);
    }

    PreferenceStore preferences;
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    std::unique_ptr<Window> window;
};

inline const QColor Green(0, 128, 0);
inline const QColor Yellow(255, 255, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Red(255, 0, 0);
