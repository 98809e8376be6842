// The RT-37 options with their predefined profiles, the KVD general settings, and the Set
// Settings handlers that store them in the printer's flash memory.
#include "app/pages/SetupPages.h"

#include "app/Controls.h"
#include "app/FeatureHelp.h"
#include "app/FeatureHelpTexts.h"
#include "app/pages/RT37Options.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/SettingSteps.h"
#include "driver/SettingsCommands.h"
#include "ui_Mainform.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

namespace {

// The rows a profile decides, and for each profile its marks on them ('x' checked) and its speed.
constexpr std::array<int, 12> ProfileRows{1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Character i of marks decides row ProfileRows[i], so marks must hold as many characters as
// ProfileRows has rows, twelve. "x--x--x-----" has its marks at 0, 3 and 6, which checks rows 1, 7
// and 10. speedIndex is a position in the page's speed list, not a rate.
struct RT37Profile {
    std::string_view marks;
    std::size_t speedIndex;
};
// Positions counted from 0, so 3 is the fourth entry; they hold only while the speed list keeps
// its order.
constexpr std::size_t Speed9600 = 3;
constexpr std::size_t Speed57600 = 6;
constexpr std::size_t Speed115200 = 7;
// The position chosen in RT37Predefined indexes this table directly, so the rows must keep the
// order of RT37ProfileNames, with "Default" first for RT37DefaultsClick. A name added there
// without a row here still compiles, but leaves empty marks that PredefinedChange must not index.
constexpr std::array<RT37Profile, RT37ProfileNames.size()> RT37Profiles{{
    {"x--x--x-----", Speed115200}, // Default
    {"x-----------", Speed115200}, // Serial Only
    {"x--x---x----", Speed115200}, // Palm Z22
    {"------------", Speed115200}, // HP Ipaq 24xx
    {"xx-x-x------", Speed57600},  // RT-21 Emul
    {"xx-x-x------", Speed9600},   // FlPassive 9
}};

// What Reset Defaults puts on the RT-37 page besides the "Default" profile.
constexpr int RT37DefaultDensity = 3; // 100%
// A position in BarcodeEngines, from which RT37Page takes the engine's code.
constexpr int RT37DefaultEngine = 1;  // Intermec Engine
constexpr int RT37DefaultAutoOffSeconds = 30;
constexpr int RT37DefaultUsbAutoOffSeconds = 300;
constexpr int KvdDefaultAutoOffMinutes = 10;
constexpr int KvdDefaultCodePage = 0; // English (437)

// Row 0 of the list is the setting named "switch1", row 1 "switch2", and so on.
std::array<bool, SwitchCount> KvdSwitches(const QListWidget& list) {
    std::array<bool, SwitchCount> switches{};
    for (std::size_t sw = 0; sw < switches.size(); ++sw)
        switches[sw] = ItemChecked(list, static_cast<int>(sw));
    return switches;
}

} // namespace

// lastSerial is kept by reference, so that Save Settings sees the serial number as it is by then;
// the string must outlive this object.
TSetupPages::TSetupPages(TMainF& window, Ui::TMainF& form, TDPrinter& printer, const std::string& lastSerial)
    : TPage(window, form, printer), lastSerial_(lastSerial) {
    // One dialog serves both saving and loading, and ChooseSettingsFile sets its mode before each
    // use. The window owns it as its parent.
    settingsDialog_ = new QFileDialog(&window_);
    settingsDialog_->setObjectName(QStringLiteral("SettingsD"));
    settingsDialog_->setDefaultSuffix(QStringLiteral("json"));
    settingsDialog_->setNameFilter(tr("Settings profiles (*.json)"));
    SetUpControls();
    ConnectSetupHandlers();
    ConnectNetworkHandlers();
}

void TSetupPages::SetUpControls() {
    for (QLineEdit* edit : {m_ui->KVD730BTName, m_ui->KVD730Pair})
        edit->setValidator(new TUpperCaseValidator(edit));
    // Shown only: the print speed is read from the printer and never written.
    m_ui->KVD730PrintSpeed->setEnabled(false);
    m_ui->KVD730PrintSpeed->setToolTip(
        tr("The printer's print speed, as it tells it; it is not set from here."));
}

// QComboBox::activated comes only from a choice made by hand, also when the same entry is chosen
// again, which puts the profile's marks back. A setCurrentIndex in the code does not run
// PredefinedChange.
void TSetupPages::ConnectSetupHandlers() {
    OnUserAction(m_ui->RT37SetSettings, &QAbstractButton::clicked, &TSetupPages::RT37SetSettingsClick);
    OnUserAction(m_ui->KVD730SetSettings, &QAbstractButton::clicked, &TSetupPages::KVD730SetSettingsClick);
    OnUserAction(m_ui->RT37Predefined, &QComboBox::activated, &TSetupPages::PredefinedChange);
    OnUserAction(m_ui->RT37Defaults, &QAbstractButton::clicked, &TSetupPages::RT37DefaultsClick);
    OnUserAction(m_ui->KVD730ResetDefaults, &QAbstractButton::clicked,
                 &TSetupPages::KVD730ResetDefaultsClick);
    OnUserAction(m_ui->RT37SaveSettings, &QAbstractButton::clicked, &TSetupPages::RT37SaveSettingsClick);
    OnUserAction(m_ui->RT37LoadSettings, &QAbstractButton::clicked, &TSetupPages::RT37LoadSettingsClick);
    OnUserAction(m_ui->KVD730SaveSettings, &QAbstractButton::clicked, &TSetupPages::KVD730SaveSettingsClick);
    OnUserAction(m_ui->KVD730LoadSettings, &QAbstractButton::clicked, &TSetupPages::KVD730LoadSettingsClick);
    for (QListWidget* list : {m_ui->RT37Setup, m_ui->KVD730Setup}) {
        // Qt emits itemChanged for changes made by code as well. A plain connection could let the
        // marks that PredefinedChange puts clear the very profile that was chosen.
        OnUserAction(list, &QListWidget::itemChanged, &TSetupPages::KVD730SetupClickCheck);
        new TKeyUpFilter(list, [this, list](int key) { KVD730SetupKeyUp(list, key); });
    }
}

// Each setup list explains its own items over itself.
void TSetupPages::KVD730SetupKeyUp(QListWidget* sender, int key) {
    if (sender == m_ui->KVD730Setup)
        window_.ExplainSelectedItem(sender, key, KvdSetupHelpTexts);
    else
        window_.ExplainSelectedItem(sender, key, RT37SetupHelpTexts);
}

// Checks changed by hand are no longer those of a named profile. With the choice at -1, RT37Page
// leaves the profile unset and PutChoice leaves "profile" out of the settings.
void TSetupPages::KVD730SetupClickCheck() {
    m_ui->RT37Predefined->setCurrentIndex(-1);
    UpdateRT37Items();
}

// Rows 0, 2, 3 and 4 are not in ProfileRows and keep their checks. With no profile chosen, only
// the enabling of the options is brought up to date.
void TSetupPages::PredefinedChange() {
    const int profile = m_ui->RT37Predefined->currentIndex();
    if (profile >= 0 && profile < static_cast<int>(RT37Profiles.size())) {
        const RT37Profile& chosen = RT37Profiles[static_cast<std::size_t>(profile)];
        // For "RT-21 Emul", "xx-x-x------" checks rows 1, 5, 7 and 9 and clears the other eight
        // rows of the table.
        for (std::size_t i = 0; i < ProfileRows.size(); ++i)
            SetItemChecked(*m_ui->RT37Setup, ProfileRows[i], chosen.marks[i] == 'x');
        m_ui->RT37SerialSpeed->setCurrentIndex(static_cast<int>(chosen.speedIndex));
    }
    // Comes after the marks, because what is enabled follows from the checks they have just set.
    UpdateRT37Items();
}

void TSetupPages::RT37DefaultsClick() {
    m_ui->RT37Predefined->setCurrentIndex(0);
    // Called directly, since setting the index by code does not emit activated.
    PredefinedChange();
    m_ui->RT37Intensity->setCurrentIndex(RT37DefaultDensity);
    m_ui->RT37SerialSpeed->setCurrentIndex(static_cast<int>(Speed115200));
    m_ui->RT37AutoOffTime->setValue(RT37DefaultAutoOffSeconds);
    m_ui->RT37AutoOffUSB->setValue(RT37DefaultUsbAutoOffSeconds);
    m_ui->RT37BarcodeType->setCurrentIndex(RT37DefaultEngine);
}

// The country, density, line spacing and serial speed stay as they are on the page.
void TSetupPages::KVD730ResetDefaultsClick() {
    for (int row = 0; row < m_ui->KVD730Setup->count(); ++row)
        SetItemChecked(*m_ui->KVD730Setup, row, true);
    m_ui->KVD730AutoOffTime->setValue(KvdDefaultAutoOffMinutes);
    m_ui->KVD730Codepage->setCurrentIndex(KvdDefaultCodePage);
}

// A list without a choice reports -1. That leaves the profile unset, and the engine code at the
// value RT37PageValues starts with.
RT37PageValues TSetupPages::RT37Page() const {
    RT37PageValues values;
    for (std::size_t row = 0; row < values.options.size(); ++row)
        values.options[row] = ItemChecked(*m_ui->RT37Setup, static_cast<int>(row));
    if (const int engine = m_ui->RT37BarcodeType->currentIndex();
        engine >= 0 && engine < static_cast<int>(BarcodeEngines.size()))
        values.engineCode = BarcodeEngines[static_cast<std::size_t>(engine)].code;
    values.autoOffSeconds = m_ui->RT37AutoOffTime->value();
    values.usbAutoOffSeconds = m_ui->RT37AutoOffUSB->value();
    if (const int profile = m_ui->RT37Predefined->currentIndex(); profile >= 0)
        values.profile = static_cast<std::size_t>(profile);
    return values;
}

// The controls are read at the click and copied into the function, which therefore does not depend
// on the page later. The registers alone wait for the operation, because they need the firmware
// version of the printer; the function is mutable so that it can fill them in.
void TSetupPages::RT37SetSettingsClick() {
    const RT37PageValues page = RT37Page();
    RT37SettingsWrite write;
    write.profile = page.profile;
    if (const int density = m_ui->RT37Intensity->currentIndex(); density >= 0)
        write.density = static_cast<std::uint8_t>(density);
    if (const int speed = m_ui->RT37SerialSpeed->currentIndex(); speed >= 0)
        write.speedIndex = static_cast<std::size_t>(speed);
    // With nothing selected the first entry stands in, since -1 cast to an unsigned index would
    // become a huge number.
    write.connectedSpeedIndex = static_cast<std::size_t>(std::max(0, m_ui->Speed->currentIndex()));
    SetSettingsWithBackup(RT37PageSettings(), [page, write](TDPrinter& printer) mutable {
        write.registers = RT37Registers(page, printer.FirmwareVersion());
        return RT37SettingSteps(printer, write);
    });
}

void TSetupPages::KVD730SetSettingsClick() {
    KvdGeneralWrite general;
    general.autoOffMinutes = m_ui->KVD730AutoOffTime->value();
    // Turns the -1 of a list without a choice into no value, so that it cannot pass for a setting.
    const auto chosen = [](const QComboBox& list) {
        return list.currentIndex() >= 0 ? std::optional(list.currentIndex()) : std::nullopt;
    };
    general.codePage = chosen(*m_ui->KVD730Codepage);
    general.country = chosen(*m_ui->KVD730Country);
    general.density = chosen(*m_ui->KVD730Intensity);
    general.lineSpacing = m_ui->KVD730Linespace->value();
    KvdSettingsWrite write;
    write.general = general;
    write.switches = KvdSwitches(*m_ui->KVD730Setup);
    if (const int speed = m_ui->KVD730SerialSpeed->currentIndex(); speed >= 0)
        write.speedIndex = static_cast<std::size_t>(speed);
    write.connectedSpeedIndex = static_cast<std::size_t>(std::max(0, m_ui->Speed->currentIndex()));
    // Only the two groups written here are compared in the read-back. The network groups have
    // Apply handlers of their own, and edits waiting there would be reported as not taken.
    SetSettingsWithBackup(KvdPageSettings({SettingGroup::General, SettingGroup::Switches}),
                          [write](TDPrinter& printer) { return KvdSettingSteps(printer, write); });
}

void TSetupPages::UpdateRT37Items() {
    QListWidget& options = *m_ui->RT37Setup;
    // Both ends are included, so one row is given as first and last alike.
    const auto enableRange = [&](int first, int last, bool enabled) {
        for (int row = first; row <= last; ++row)
            SetItemEnabled(options, row, enabled);
    };
    enableRange(OptionFirstBeep, OptionLastBeep, ItemChecked(options, OptionSound));
    // The raw option can be chosen only while the protocol option is unchecked.
    enableRange(OptionRawAutoactive, OptionRawAutoactive, !ItemChecked(options, OptionProtocolAutoactive));
    // Starts one past the group's own item, here rows 8 to 11. If row 7 were disabled along with
    // them, an unchecked group could not be checked again.
    enableRange(OptionUsbA + 1, OptionUsbALast, ItemChecked(options, OptionUsbA));
    enableRange(OptionUsbB + 1, OptionUsbBLast, ItemChecked(options, OptionUsbB));
}

} // namespace quillset
