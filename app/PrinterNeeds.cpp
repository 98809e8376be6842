/*
 * Decides whether the connected printer is one that a pressed control may send to. UnmetNeed
 * climbs from the control through its parents, collects a need for each object name listed in the
 * table, and tests them from the outermost holder inwards. Meets answers one need from the
 * printer's traits, features, name or settings blocks, and Lacking words the first that fails.
 * Both switch over the same enumeration, so a new need takes a case in each, and a row in the
 * table to come into force.
 */
#include "app/PrinterNeeds.h"

#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace quillset {

namespace {

enum class Need {
    RT37Setup,
    KvdSetup,
    MagneticReader,
    BarcodeReader,
    SmartCardReader,
    ContactlessReader,
    Clock,
    BluetoothSettings,
    WifiSettings,
    LanSettings,
};

// By the object name of the control, group or page that needs it. The Barcode page prints on any
// printer; only its scan needs the reader.
struct ControlNeed {
    // Compared exactly, case included, with the widget's objectName. A widget renamed in the form
    // without its row here loses its check silently, as an unlisted name adds no need.
    std::string_view control;
    Need need;
};
constexpr auto ControlNeeds = std::to_array<ControlNeed>({
    {"TabSetupRT37", Need::RT37Setup},
    {"TabSetupKVD730", Need::KvdSetup},
    {"GKVD730BT", Need::BluetoothSettings},
    {"GKVD730WF", Need::WifiSettings},
    {"GKVD730LAN", Need::LanSettings},
    {"TabMSR", Need::MagneticReader},
    {"ScanBarcode", Need::BarcodeReader},
    {"TabSmartCard", Need::SmartCardReader},
    {"TabMifare", Need::ContactlessReader},
    {"URLed", Need::ContactlessReader},
    {"URGetInfo", Need::ContactlessReader},
    {"SyncRTC", Need::Clock},
});

// A setup page is for the family whose settings it writes, and for the printers of it it names.
bool SetupPageFits(const TDPrinter& printer, SettingsKind page) {
    // Both must hold: a printer with the right kind of settings is still refused when its name has
    // none of the setup names.
    return printer.Traits().settings == page && printer.NameContainsAny(printer.Traits().setupNames);
}

bool Meets(const TDPrinter& printer, Need need) {
    switch (need) {
    case Need::RT37Setup:
        return SetupPageFits(printer, SettingsKind::Registers);
    case Need::KvdSetup:
        return SetupPageFits(printer, SettingsKind::Blocks);
    case Need::MagneticReader:
        return printer.HasFeature(Feature::MagStripeReader);
    case Need::BarcodeReader:
        return printer.HasFeature(Feature::BarcodeReader);
    case Need::SmartCardReader:
        return printer.HasFeature(Feature::SmartCardChannel);
    case Need::ContactlessReader:
        return printer.HasFeature(Feature::ContactlessChannel);
    case Need::Clock:
        // The clock is told by the model's name, not by a feature flag as the readers are.
        return printer.NameContainsAny(ClockModelNames);
    case Need::BluetoothSettings:
        return printer.SettingsBlockOffered(BluetoothBlock);
    case Need::WifiSettings:
        return printer.SettingsBlockOffered(WifiBlock);
    case Need::LanSettings:
        return printer.SettingsBlockOffered(LanBlock);
    }
    // Reached only with a value outside the enumeration, which then counts as unmet.
    return false;
}

// Each text is a predicate that follows the printer's name in UnmetNeed's message, so it starts
// with a verb.
QString Lacking(Need need) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("quillset::TMainF", text); };
    switch (need) {
    case Need::RT37Setup:
        return tr("is not an RT-37");
    case Need::KvdSetup:
        return tr("is not a KVD-630, KVD-730, RT-48, ZR-4400 or SQT-90");
    case Need::MagneticReader:
        return tr("has no magnetic stripe reader");
    case Need::BarcodeReader:
        return tr("has no barcode reader");
    case Need::SmartCardReader:
        return tr("has no smart card reader");
    case Need::ContactlessReader:
        return tr("has no contactless reader");
    case Need::Clock:
        return tr("has no clock");
    case Need::BluetoothSettings:
        return tr("offers no Bluetooth settings");
    case Need::WifiSettings:
        return tr("offers no WiFi settings");
    case Need::LanSettings:
        return tr("offers no LAN settings");
    }
    return {};
}

} // namespace

// The page's need is told before its group's: an RT-21 is not told that it offers no WiFi
// settings, but that it is not of the models the page is for.
std::optional<QString> UnmetNeed(const QWidget* control, const TDPrinter& printer) {
    std::vector<Need> needs;
    for (const QWidget* holder = control; holder; holder = holder->parentWidget()) {
        // Must live as long as key, which only points into its bytes.
        const QByteArray name = holder->objectName().toLatin1();
        const std::string_view key(name.constData(), static_cast<std::size_t>(name.size()));
        const auto* entry = std::find_if(ControlNeeds.begin(), ControlNeeds.end(),
                                         [key](const ControlNeed& row) { return row.control == key; });
        // Inserting at the front turns the climb around: WifiSettings is found first and KvdSetup
        // further up, but the list reads KvdSetup, WifiSettings.
        if (entry != ControlNeeds.end())
            needs.insert(needs.begin(), entry->need);
    }
    // The two-argument arg fills both places at once, so a percent sign in the printer's name is
    // not taken for a placeholder.
    for (const Need need : needs)
        if (!Meets(printer, need))
            return QCoreApplication::translate("quillset::TMainF", "Nothing sent: %1 %2")
                .arg(QString::fromStdString(printer.PrinterName()), Lacking(need));
    // Also the answer when neither the control nor a holder is listed, or when control is null.
    return std::nullopt;
}

} // namespace quillset
