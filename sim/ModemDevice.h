#pragma once

#include "sim/ModemRelay.h"
#include "sim/ModemSimulator.h"
#include "sim/ModemWire.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillset::sim {

// The simulated modem's behaviour, apart from the thread and the pty: bytes from the host go
// in, bytes for the host come out. The simulator calls it under its lock only.
class ModemDevice {
public:
    ModemDevice(ModemConfig& config, ModemRecord& record);

    void Receive(modemwire::ByteView bytes);
    void SendUnsolicited(std::string_view line);
    void SendRaw(modemwire::ByteView bytes);
    void SetRegistration(int status);
    modemwire::Bytes TakeOutput();
    ModemStatus Status() const;
    // A hang-up fault struck: the line is to close, and nothing more is taken or answered.
    bool HungUp() const { return hungUp_; }

    // The TCP socket, polled by the simulator's thread. roomForOutput is false while the bytes
    // for the host back up, so the socket is not read faster than the host takes them.
    int RelayHandle() const { return relay_.Handle(); }
    short RelayEvents(bool roomForOutput) const;
    void OnRelayEvents(short revents, bool roomForOutput);

private:
    struct AtCommand {
        std::string name;              // "+CPIN", "E0", "" for the bare "AT"
        bool query = false;            // "+CPIN?"
        std::vector<std::string> args; // after "=", quotes removed
    };
    using Handler = void (ModemDevice::*)(const AtCommand&);

    // Input.
    void TakeTextByte(std::uint8_t byte);
    bool TakeFrame();
    void HandleFrame(const ModemFrame& frame);
    void HandleSocketData(modemwire::ByteView payload);
    void TakeStrayByte(std::uint8_t byte);
    void Execute(std::string_view line);
    static bool Parse(std::string_view line, AtCommand& command);
    static Handler FindHandler(std::string_view name);

    // Output.
    void Send(std::string_view text);
    void Reply(const std::vector<std::string>& lines);
    void Ok() { Reply({}); }
    void Fail(int cme);
    void SendSocketData(modemwire::ByteView data);
    void SendEndOfText();
    void SendDataGreeting();
    std::string ErrorLine(int cme) const;

    // Command handlers, by name in the table of ModemAnswers.cpp.
    void Probe(const AtCommand&);
    void EchoOff(const AtCommand&);
    void EchoOn(const AtCommand&);
    void Multiplexing(const AtCommand&);
    void ErrorReporting(const AtCommand&);
    void Pin(const AtCommand&);
    void Registration(const AtCommand&);
    void Operator(const AtCommand&);
    void IpStack(const AtCommand&);
    void Bearer(const AtCommand&);
    void CreateSocket(const AtCommand&);
    void DataMode(const AtCommand&);
    void CloseSocket(const AtCommand&);
    void FetchFile(const AtCommand&);
    void AnswerPin(const AtCommand&);
    void SetBearerOption(std::string_view option, std::string_view value);
    void StartBearer();
    void CreateTcp(const AtCommand&);
    void CreateFtp(const AtCommand&);
    void OnRelayEvent(ModemRelay::Event event, modemwire::ByteView received);
    bool SimReady();

    ModemConfig& config_;
    ModemRecord& record_;
    modemwire::Bytes output_;
    modemwire::Bytes pending_; // host bytes not yet taken
    std::string textLine_;     // a command line being typed, or stray text between frames
    bool multiplexed_ = false;
    bool echo_ = true;
    bool numericErrors_ = false;
    SimCard sim_ = SimCard::Ready;
    int pinAttemptsLeft_ = 0;
    int registrationReports_ = 0;
    bool ipStack_ = false;
    bool bearerOpen_ = false;
    bool bearerUp_ = false;
    std::string accessPointName_;
    std::string userName_;
    std::string password_;
    ModemRelay relay_;
    bool heldSocket_ = false; // the socket an earlier session left open, connected to nothing here
    bool dataMode_ = false;
    bool ftpOpen_ = false;
    bool hungUp_ = false;
};

} // namespace quillset::sim
