// The AT command engine and the GPRS operations as they act on what the modem answers: RunCommand's
// loop over reply lines and frames, the unsolicited lines that PollModem and DrainModem act on
// (errors, restarts, registration), CheckPin's reading of the SIM state and its answers, the
// initialisation, the registration poll, the bearer, and the socket and FTP flows with their
// data channel, reads and download, all on the modem's port over the quiet line inside the
// process (InProcessLine.h). Where the trace is on, no secret may show in what it writes.
//
// A scripted modem answers: its first answer comes at once, as unsolicited lines would, and
// each later one answers the next time the driver wrote anything. The fuzzer's bytes after the
// first two are the answers, as records of a flags byte, a length byte and that many bytes:
// an AT frame of those bytes, or with FlagData a DATA frame, or with FlagRaw the bytes as they
// are, or with FlagBroken a frame whose payload stops half-way; a record with FlagLast ends
// its answer. Once the records are used up, the modem is silent. Byte 0 picks the operation,
// byte 1 is its argument; the rest of byte 0 turns the trace on for one input in four.
#include "FuzzLine.h"
#include "modem/AtEngine.h"
#include "modem/Frames.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"
#include "modem/ModemState.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <span>
#include <string>
#include <string_view>

namespace {

namespace modem = quillset::modem;
using quillset::fuzz::Bytes;

constexpr std::uint8_t FlagData = 0x01;
constexpr std::uint8_t FlagRaw = 0x02;
constexpr std::uint8_t FlagBroken = 0x04;
constexpr std::uint8_t FlagLast = 0x08;

// Secrets that no fixed text holds, so that their digits in the trace can only be a leak.
constexpr std::string_view Pin = "9753";
constexpr std::string_view Puk = "86420864";
constexpr std::string_view Password = "Zq7x";

class ScriptedModem {
public:
    ScriptedModem(quillset::fuzz::FuzzLine& line, std::span<const std::uint8_t> script)
        : line_(line), script_(script) {
        line_.SetFarEnd([this] { return Answer(); });
        SendAnswer();
    }
    ~ScriptedModem() { line_.SetFarEnd({}); }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

private:
    bool Answer() {
        line_.Take(taken_);
        if (!taken_.empty() && !script_.empty()) {
            taken_.clear();
            SendAnswer();
        }
        return !script_.empty();
    }

    void SendAnswer() {
        while (script_.size() >= 2) {
            const std::uint8_t flags = script_[0];
            const std::size_t length = std::min<std::size_t>(script_[1], script_.size() - 2);
            SendRecord(flags, script_.subspan(2, length));
            script_ = script_.subspan(2 + length);
            if (flags & FlagLast)
                return;
        }
        script_ = {};
    }

    void SendRecord(std::uint8_t flags, std::span<const std::uint8_t> payload) {
        if (flags & FlagRaw)
            return line_.Put(payload);
        const auto header = modem::FrameHeader(
            (flags & FlagData) ? modem::FrameKind::Data : modem::FrameKind::At, payload.size());
        Bytes frame(header.begin(), header.end());
        if (flags & FlagBroken) {
            frame.insert(frame.end(), payload.begin(),
                         payload.begin() + static_cast<std::ptrdiff_t>(payload.size() / 2));
            return line_.Put(frame);
        }
        frame.insert(frame.end(), payload.begin(), payload.end());
        frame.push_back(static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end(), 0u)));
        line_.Put(frame);
    }

    quillset::fuzz::FuzzLine& line_;
    std::span<const std::uint8_t> script_;
    Bytes taken_;
};

void Require(bool condition) {
    if (!condition)
        std::abort();
}

std::string Hex(std::string_view text) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
        hex += ' ';
    }
    return hex;
}

// Outgoing trace lines only: the modem's own bytes are the fuzzer's and may hold anything.
void CheckTraceLine(std::string_view line) {
    static const std::array<std::string, 3> SecretsInHex{Hex(Pin), Hex(Puk), Hex(Password)};
    if (line.empty() || line.front() != '>')
        return;
    for (const std::string& secret : SecretsInHex)
        Require(line.find(secret) == std::string_view::npos);
}

// One open modem port on the in-process line for the whole run, its trace checked whenever it is on.
struct ModemLine {
    ModemLine() {
        modem::SetModemTraceSink(CheckTraceLine);
        if (!modem::OpenModemPort(modem::ConnectPortNumber, modem::ModemSpeed, line.Path()))
            std::abort();
    }
    ~ModemLine() { modem::CloseModemPort(); }
    quillset::fuzz::FuzzLine& line = quillset::fuzz::TheLine();
};

enum Operation : std::uint8_t {
    CommandOp,
    PinOp,
    InitOp,
    RegisterOp,
    BearerOp,
    TcpOp,
    FtpOp,
    PollOp,
    OperationCount,
};

constexpr std::array<std::string_view, 6> Commands{"", "+CPIN?", "+CREG?", "+CGMR", "+WIPCFG=1", "D*99#"};

void RunCommandOp(std::uint8_t argument) {
    const std::size_t bufferBytes = 1 + argument % 64;
    modem::CommandOutput output(bufferBytes);
    modem::RunCommand(Commands[argument % Commands.size()], &output, modem::CommandTimeoutMs);
    Require(output.Text().size() < bufferBytes);
}

void CheckPinOp(std::uint8_t argument) {
    const modem::SimState::Code state = argument % 3 == 0   ? modem::CheckPin({}, {})
                                        : argument % 3 == 1 ? modem::CheckPin(Pin, {})
                                                            : modem::CheckPin(Pin, Puk);
    Require(state >= modem::SimState::NoAnswer && state <= modem::SimState::WantsPuk);
}

void ReadSocket(std::uint8_t argument) {
    std::array<std::uint8_t, 256> buffer{};
    const std::span<std::uint8_t> wanted(buffer.data(), 1 + argument);
    for (int read = 0; read < 3; ++read) {
        const int got = modem::ReadTcp(wanted, 1000);
        Require(got <= static_cast<int>(wanted.size()));
        if (got < 0)
            break;
    }
}

void RunTcp(std::uint8_t argument) {
    if (modem::OpenTcp("modemtest.example.com", modem::TestServerPort, modem::TcpOpenTimeoutMs)) {
        constexpr std::array<std::uint8_t, 6> Sent{'p', 'i', 'n', 'g', modem::Etx, modem::Dle};
        modem::SendTcp(Sent);
        ReadSocket(argument);
    }
    modem::CloseTcp();
}

void RunFtp() {
    modem::DrainModem(1000);
    if (modem::OpenFtp("modemtest.example.com", modem::FtpPortNumber, modem::FtpUserName, Password)) {
        if (const auto download = modem::FtpGetFile(modem::FtpFilePath, modem::FtpDownloadMs))
            Require(download->bytes.size() <= modem::FtpFileMaxBytes);
    }
    modem::CloseFtp();
}

void RunOperation(std::uint8_t operation, std::uint8_t argument) {
    switch (operation) {
    case CommandOp:
        return RunCommandOp(argument);
    case PinOp:
        return CheckPinOp(argument);
    case InitOp:
        modem::InitModem();
        return;
    case RegisterOp:
        modem::RegisterNetwork(modem::RegistrationTimeoutMs);
        return;
    case BearerOp:
        modem::OpenBearer("internet", "gprs", Password);
        modem::CloseBearer();
        return;
    case TcpOp:
        return RunTcp(argument);
    case FtpOp:
        return RunFtp();
    default:
        modem::DrainModem(2000);
        return ReadSocket(argument);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static ModemLine port;
    port.line.Clear();
    modem::ResetModemState();
    // Writing the trace is half of what an input costs, so only one input in four has it.
    modem::SetModemTrace(data[0] / OperationCount % 4 == 3);
    {
        const ScriptedModem scripted(port.line, {data + 2, size - 2});
        RunOperation(data[0] % OperationCount, data[1]);
    }
    // What the input left behind is freed with it, so that the fuzzer need not run it again to
    // look for a leak.
    port.line.Clear();
    modem::ResetModemState();
    return 0;
}
