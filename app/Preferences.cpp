// The preferences kept between runs: the printer family, the serial port and the speed.
#include "app/Controls.h"
#include "app/Mainform.h"
#include "app/MessageBox.h"
#include "app/Placement.h"
#include "app/pages/ModemPage.h"
#include "driver/InformationTables.h"
#include "preferences/PreferenceValues.h"
#include "ui_Mainform.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <array>

namespace quillset {

namespace {

const QString PrinterValue = QStringLiteral("Printer");
const QString SerialPortValue = QStringLiteral("SerialPort");
const QString SpeedValue = QStringLiteral("Speed");

// Where the window was, and the folder the file dialogs were last in.
const QString WindowPositionValue = QStringLiteral("WindowPosition");
const QString FileDialogFolderValue = QStringLiteral("FileDialogFolder");

const QString DefaultPrinter = QStringLiteral("RT-37");
const QString DefaultSerialPort = QStringLiteral("COM1");
constexpr int DefaultSpeed = 115200;

} // namespace

// The store opened for reading and writing, or nothing when it cannot be: the window then keeps
// its own defaults and says nothing. The store reports a damaged file only to the first reader,
// so one opening serves the whole start-up.
bool CreateOwnerOnly(const QString& path) {
    if (QFileInfo::exists(path))
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
}

std::unique_ptr<QSettings> TMainF::OpenPreferences() {
    auto store = std::make_unique<QSettings>(StoreOrganization, StoreApplication);
    if (!store->isWritable())
        return nullptr;
    return store;
}

void TMainF::LoadPreferences(QSettings* store) {
    if (!store)
        return;
    const QString printer = ReadText(*store, PrinterValue, DefaultPrinter);
    const QString port = ReadText(*store, SerialPortValue, DefaultSerialPort);
    const int speed = ReadInteger(*store, SpeedValue, DefaultSpeed);
    if (store->status() != QSettings::NoError) {
        ShowMessage(this, tr("Failed loading preferences!"));
        return;
    }
    SelectPrinterPreference(printer);
    SelectPortPreference(port);
    SelectSpeedPreference(speed);
    modem_->LoadPreferences(*store);
    LoadPlaces(*store);
}

// A position on a screen no longer there (a laptop away from its second monitor) is not taken.
void TMainF::LoadPlaces(const QSettings& store) {
    const QPoint position = store.value(WindowPositionValue).toPoint();
    if (store.contains(WindowPositionValue) && OnAScreen(position, frameGeometry().size()))
        move(position);
    if (const QString folder = ReadText(store, FileDialogFolderValue, QString()); !folder.isEmpty())
        SetFileDialogFolder(folder);
}

void TMainF::SelectPrinterPreference(const QString& name) {
    for (const FamilyTraits& family : Families())
        if (name == QLatin1String(family.storedName.data(), static_cast<qsizetype>(family.storedName.size())))
            m_ui->Printer->setCurrentIndex(FamilyNumber(family.family));
}

void TMainF::SelectPortPreference(const QString& port) {
    m_ui->Com->setCurrentIndex(m_ui->Com->findText(port, Qt::MatchFixedString));
}

void TMainF::SelectSpeedPreference(int speed) {
    const auto* found =
        std::find(SerialSpeeds.begin(), SerialSpeeds.end() - 1, static_cast<std::uint32_t>(speed));
    SelectItem(*m_ui->Speed, static_cast<int>(found - SerialSpeeds.begin()));
}

void TMainF::SavePreferences() {
    const std::unique_ptr<QSettings> store = OpenPreferences();
    if (!store)
        return;
    // The store holds the modem's passwords, so it must never be readable by others, not even for
    // the moment between its creation and a chmod: QSettings replaces an existing file by one of
    // the same mode, so the first save creates it owner-only before anything is written.
    CreateOwnerOnly(store->fileName());
    const int printer = m_ui->Printer->currentIndex();
    if (const std::optional<Family> family = FamilyOfNumber(printer))
        store->setValue(PrinterValue,
                        QString::fromLatin1(TraitsOf(*family).storedName.data(),
                                            static_cast<qsizetype>(TraitsOf(*family).storedName.size())));
    store->setValue(SerialPortValue, m_ui->Com->currentIndex() >= 0 ? m_ui->Com->currentText() : QString());
    const int speed = m_ui->Speed->currentIndex();
    if (speed >= 0 && speed < static_cast<int>(SerialSpeeds.size()))
        store->setValue(SpeedValue, static_cast<int>(SerialSpeeds[static_cast<std::size_t>(speed)]));
    modem_->SavePreferences(*store);
    store->setValue(WindowPositionValue, pos());
    store->setValue(FileDialogFolderValue, FileDialogFolder());
    store->sync();
    if (store->status() == QSettings::AccessError)
        ShowMessage(this, tr("Failed saving preferences!"));
}

} // namespace quillset
