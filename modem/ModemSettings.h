#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillset::modem {

// The fixed settings of the modem test. The access point name, the GPRS user name and password,
// the test server host and the FTP password are the operator's preferences: the caller passes
// them in, so the driver holds no credentials of its own.
constexpr int ConnectPortNumber = 1;
constexpr int FtpPortNumber = 21;
constexpr std::uint32_t ModemSpeed = 115200;
constexpr std::uint16_t TestServerPort = 46720;
constexpr std::string_view FtpUserName = "Anonymous";
constexpr std::string_view FtpFilePath = "/Test1.txt";

constexpr std::uint32_t RegistrationTimeoutMs = 30000;
constexpr std::uint32_t TcpOpenTimeoutMs = 120000;
constexpr std::uint32_t FtpDownloadMs = 10000;

// The receive timer: every 100 ms it reads up to 200 bytes, waiting at most 100 ms.
constexpr std::uint32_t ReceiveTimerIntervalMs = 100;
constexpr std::size_t ReceiveTimerReadBytes = 200;
constexpr std::uint32_t ReceiveTimerReadMs = 100;

// The device a modem port number stands for when no preference overrides it: port n is the
// n-th serial port of the machine, so port 1 is ttyS0 and port 21 is ttyS20 on Linux (names
// relative to /dev, as the port list shows them), COM1 and COM21 on Windows. Empty for numbers
// below 1.
std::string DefaultModemDevice(int portNumber);

// The operator's settings of the modem test, as the window keeps them with its preferences and
// the command line reads them; each starts as a fresh installation has it.
struct ModemTestSettings {
    // Another device for the test's port number, such as "ttyUSB2"; empty for the port's own.
    std::string connectDevice;
    std::string ftpDevice;
    std::string accessPointName = "internet";
    std::string userName = "gprs";
    std::string password = "gprs";
    std::string server = "modemtest.example.com";
    std::uint16_t serverPort = TestServerPort;
    std::string ftpPassword = "ftp";

    // The device that the port number opens: the operator's choice, or the port's own device.
    std::string Device(int portNumber) const;
};

} // namespace quillset::modem
