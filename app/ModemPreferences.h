#pragma once

#include "modem/ModemSettings.h"

#include <QGroupBox>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QSettings;

namespace quillset {

// The Modem page's preferences, editable on the page and kept with the window's others: the
// device behind each modem port number, the GPRS access point and credentials, the test server
// and the FTP password. The passwords are typed and shown with password echo only.
class TModemPreferences : public QGroupBox {
    Q_OBJECT

public:
    explicit TModemPreferences(QWidget* parent);

    void Load(const QSettings& store);
    // Also keeps the preference file to its owner, since it now holds passwords.
    void Save(QSettings& store) const;

    // What the page's fields hold now.
    modem::ModemTestSettings Settings() const;
    // The device that the port number opens: the operator's choice, or the port's own device.
    std::string Device(int portNumber) const;
    std::string AccessPointName() const;
    std::string UserName() const;
    std::string Password() const;
    std::string Server() const;
    std::uint16_t ServerPort() const { return serverPort_; }
    std::string FtpPassword() const;

private:
    QLineEdit* AddRow(int row, const QString& caption, const char* name, int editColumns = 2);
    QLineEdit* AddDeviceRow(int row, const QString& caption, const char* name, int portNumber,
                            QLabel*& shows);
    void ShowSettings(const modem::ModemTestSettings& settings);
    void ShowDevices();

    QLineEdit* connectDevice_ = nullptr;
    QLineEdit* ftpDevice_ = nullptr;
    QLabel* connectDeviceShown_ = nullptr;
    QLabel* ftpDeviceShown_ = nullptr;
    QLineEdit* accessPointName_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* ftpPassword_ = nullptr;
    std::uint16_t serverPort_;
};

} // namespace quillset
