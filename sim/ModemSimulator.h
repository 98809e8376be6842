#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::sim {

enum class SimCard { Ready, PinRequired, PukRequired };

// The error numbers the simulated modem reports with "+CME ERROR: n".
namespace ModemCme {
constexpr int NotAllowed = 3;
constexpr int SimPinRequired = 11;
constexpr int SimPukRequired = 12;
constexpr int IncorrectPassword = 16;
constexpr int BearerNotStarted = 830;
constexpr int SocketInUse = 840;
constexpr int ConnectionRefused = 842;
constexpr int RemoteClosed = 843;
constexpr int BearerAuthenticationFailed = 847;
constexpr int FtpLoginRefused = 880;
constexpr int FtpFileNotFound = 881;
} // namespace ModemCme

struct ModemConfig {
    // An earlier session left the modem in multiplexing mode with echo off.
    bool multiplexedAtStart = false;
    // An earlier session left the bearer up and socket 1 open: creating the socket again is
    // refused ("+CME ERROR: 840") until it is closed or the IP stack stops.
    bool socketOpenAtStart = false;
    SimCard sim = SimCard::Ready;
    std::string pin = "1234";
    std::string puk = "12345678";
    int pinAttempts = 3;
    // The +CREG status: 0 not searching, 1 home network, 2 searching, 3 denied, 5 roaming.
    int registration = 1;
    // What the bearer and the FTP server accept; an empty text accepts anything.
    std::string accessPointName;
    std::string userName;
    std::string password;
    std::string ftpUserName;
    std::string ftpPassword;
    // The files the FTP server serves; "/Test1.txt" is ftpFolder/Test1.txt.
    std::filesystem::path ftpFolder;
    // Faults: a modem that sends nothing at all (not even its echo), commands (by name, such as "+CREG") that
    // get no reply, and commands that get these AT frame texts as their whole reply instead.
    bool silent = false;
    std::set<std::string> silentCommands;
    std::map<std::string, std::vector<std::string>> cannedReplies;
    // Faults: the line closes, as an unplugged cable, when this command (by name, "" for the bare
    // "AT") arrives, or when the first DATA frame of socket bytes does. Nothing answers either.
    std::optional<std::string> hangUpOnCommand;
    bool hangUpOnSocketData = false;
};

// One frame the modem received, from its start byte to its checksum.
struct ModemFrame {
    std::uint8_t start = 0;
    std::uint8_t kind = 0; // byte 2 of the header shifted right by 3
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> bytes;
    bool checksumOk = true;
};

// What the modem received.
struct ModemRecord {
    std::vector<std::string> commands; // each AT command line, without its line end ("AT+CPIN?")
    std::vector<ModemFrame> frames;
    std::vector<std::uint8_t> socketData; // the host's DATA payloads, unescaped
};

enum class TcpState { Closed, Connecting, Open };

struct ModemStatus {
    bool multiplexed = false;
    bool echo = true;
    SimCard sim = SimCard::Ready;
    int pinAttemptsLeft = 0;
    bool bearerUp = false;
    TcpState tcp = TcpState::Closed;
    bool dataMode = false;
    bool ftpOpen = false;
};

// A GPRS modem on the master side of a pseudo-terminal, served by a thread of its own. It
// answers AT commands as text and, after AT+WMUX=1, in frames; its TCP client sockets are real
// connections to servers on 127.0.0.1 (whatever host is named), and its FTP server hands out
// files of a local folder. The driver opens PortPath() with the real serial port code.
class ModemSimulator {
public:
    explicit ModemSimulator(ModemConfig config = {});
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    bool Start(); // opens the pty and starts the thread; false when no pty can be had
    void Stop();  // ends the thread, the pty and any socket; also done by the destructor

    std::string PortName() const; // relative to /dev, such as "pts/7"
    std::string PortPath() const; // "/dev/pts/7"

    ModemConfig Config() const;
    void Update(const std::function<void(ModemConfig&)>& change);
    ModemRecord Record() const;
    void ClearRecord();
    ModemStatus Status() const;

    // Each returns once the bytes have gone into the pty.
    // An unsolicited line such as "+WIND: 3", in an AT frame or as text as the mode asks.
    void SendUnsolicited(std::string_view line);
    // Bytes as they stand: hand-built frames, noise.
    void SendRaw(const std::vector<std::uint8_t>& bytes);
    // A new registration status, indicated with "+CREG: n" when the host asked for reports.
    void SetRegistration(int status);
    // Closes the line as an unplugged cable would; returns once it is closed. Stop and Start
    // plug a modem in again, on a new line.
    void HangUp();

    // Waits until the predicate holds over the record, or the timeout passes. It runs under the
    // simulator's lock, so it must not call back into the simulator.
    bool WaitFor(const std::function<bool(const ModemRecord&)>& predicate, std::uint32_t timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quillset::sim
