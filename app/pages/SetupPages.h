#pragma once

#include "app/pages/Page.h"
#include "driver/SettingSteps.h"
#include "driver/SettingsCommands.h"
#include "profile/SettingsProfile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

class QFileDialog;
class QLineEdit;
class QListWidget;

namespace quillset {

// The two Setup pages, the RT-37's and the KVD family's: their settings stored in the printer's
// flash memory, saved to and loaded from files, and the KVD page's network groups.
class TSetupPages : public TPage {
public:
    // lastSerial: the serial number of the printer Get Information last read, as it changes.
    TSetupPages(TMainF& window, Ui::TMainF& form, TDPrinter& printer, const std::string& lastSerial);

    void RT37SetSettingsClick();
    void KVD730SetSettingsClick();
    void PredefinedChange();
    void RT37DefaultsClick();
    void KVD730ResetDefaultsClick();
    void KVD730SetupClickCheck();
    void RT37SaveSettingsClick();
    void RT37LoadSettingsClick();
    void KVD730SaveSettingsClick();
    void KVD730LoadSettingsClick();
    void KVD730WFApplyClick();
    void KVD730LANApplyClick();
    void KVD730BTApplyClick();
    void KVD730SetupKeyUp(QListWidget* sender, int key);
    // The RT-37 options that depend on others, enabled as those are checked.
    void UpdateRT37Items();

private:
    void SetUpControls();
    void ConnectSetupHandlers();
    void ConnectNetworkHandlers();
    RT37PageValues RT37Page() const;
    // The settings the Setup pages hold, by the names of the settings table: the RT-37 page's, and
    // the KVD page's of the groups given (the network groups only while the printer offers them).
    SettingValues RT37PageSettings() const;
    SettingValues KvdPageSettings(const std::set<SettingGroup>& groups) const;
    void ShowRT37PageSettings(const SettingValues& settings);
    void ShowKvdPageSettings(const SettingValues& settings);
    // Set Settings of either page: the printer's settings as they stand kept as a dated backup in
    // the user's data folder, then the page's writes, then a read-back of what the page holds.
    void SetSettingsWithBackup(const SettingValues& wanted,
                               const std::function<SettingSteps(TDPrinter&)>& steps);
    bool KeepBackup(TDPrinter& printer, Outcome& outcome);
    void SaveSettings(Family family, const SettingValues& settings);
    std::optional<SettingsProfile> LoadSettings(Family family);
    QString ChooseSettingsFile(bool saving, const QString& proposedName = {});
    // The field's value, or none after a message that names what is wrong with it.
    std::optional<IpAddress> CheckedAddress(const QLineEdit& edit, const QString& invalidMessage);
    std::optional<std::string> CheckedText(const QLineEdit& edit, const QString& fieldName);
    std::optional<WifiSettings> EnteredWifiSettings();
    std::optional<LanSettings> EnteredLanSettings();

    QFileDialog* settingsDialog_ = nullptr;
    const std::string& lastSerial_;
};

} // namespace quillset
