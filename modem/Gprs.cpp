#include "modem/Gprs.h"

#include "link/Clock.h"
#include "modem/ModemCommands.h"
#include "modem/ModemPort.h"
#include "modem/ModemState.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <utility>

namespace quillset::modem {

namespace {

// What arrives while the modem switches modes is thrown away: up to 100 bytes within 500 ms.
constexpr std::size_t StaleInputBytes = 100;
constexpr std::uint32_t StaleInputMs = 500;
// The modem needs this long to start talking in frames.
constexpr std::uint32_t MultiplexingSettleMs = 1000;
constexpr std::uint32_t ProbeTimeoutMs = 500;
constexpr std::uint32_t RegistrationPollPauseMs = 1000;
constexpr std::size_t FtpFirstBlockBytes = 1024;

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void DiscardStaleInput() {
    std::array<std::uint8_t, StaleInputBytes> scratch{};
    TracedRead(scratch, StaleInputMs);
}

// Every command of an operation is checked before the first one goes out, so a refused text
// leaves the modem untouched.
bool AllSendable(std::initializer_list<const CommandText*> texts) {
    for (const CommandText* text : texts)
        if (const int problem = text->Problem())
            return Fails(problem);
    return true;
}

// Sends a command straight in an AT frame, without waiting for a reply, and waits for the data
// channel's greeting. With it the socket is in data mode and the greeting is thrown away.
bool StartDataChannel(const CommandText& command, std::uint32_t timeoutMs) {
    SendCommandFrame(command.Text(), timeoutMs, command.Secret());
    std::array<std::uint8_t, commands::DataChannelGreetingBytes> greeting{};
    if (ReadTcp(greeting, timeoutMs) == static_cast<int>(greeting.size())) {
        State().receiveBuffer.Clear();
        State().lastError = ModemError::None;
        return true;
    }
    State().socketOpen = false;
    if (State().stopAsked)
        return Fails(ModemError::Stopped);
    // An error the modem reported in the wait (a file the FTP server does not have, a refused
    // data mode) says more than the time that ran out.
    if (State().reportedError != 0)
        return Fails(State().reportedError);
    return FailsUnanswered(command.Text());
}

// The modem answers the socket's creation with an AT frame: an error report, or the socket
// being ready.
bool AwaitSocketReady(std::uint32_t timeoutMs) {
    const Millis deadline = NowMs() + timeoutMs;
    while (NowMs() <= deadline) {
        if (State().stopAsked)
            return Fails(ModemError::Stopped);
        ReplyText text;
        const FrameResult result = ReceiveFrame(text, static_cast<std::uint32_t>(MsLeft(deadline)));
        if (result == FrameResult::Broken) {
            MarkModemLost();
            return Fails(ModemError::NotReady);
        }
        if (result != FrameResult::At)
            continue;
        for (const std::string_view line : SplitLines(text.View()))
            if (IsErrorReport(line))
                return Fails(ReportedError(line));
        if (State().socketOpen)
            return true;
    }
    return Fails(ModemError::Timeout);
}

// The payloads of the DATA frames that carry the bytes: every ETX escaped as DLE ETX, each
// payload within the frame limit, and no DLE ETX pair split over two frames, so each frame
// unescapes on its own.
std::vector<std::vector<std::uint8_t>> EscapedPayloads(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<std::uint8_t> payload;
    for (const std::uint8_t byte : bytes) {
        const std::size_t escapedSize = byte == Etx ? 2 : 1;
        if (payload.size() + escapedSize > MaxFramePayload)
            payloads.push_back(std::exchange(payload, {}));
        if (byte == Etx)
            payload.push_back(Dle);
        payload.push_back(byte);
    }
    if (!payload.empty())
        payloads.push_back(std::move(payload));
    return payloads;
}

std::optional<FtpDownload> NoDownload(int code) {
    Fails(code);
    return std::nullopt;
}

void MoveReceived(FtpDownload& download) {
    const std::vector<std::uint8_t> received = State().receiveBuffer.TakeAll();
    const std::size_t room = FtpFileMaxBytes - download.bytes.size();
    const std::size_t kept = std::min(room, received.size());
    download.bytes.insert(download.bytes.end(), received.begin(),
                          received.begin() + static_cast<std::ptrdiff_t>(kept));
    download.cut = download.cut || kept < received.size();
}

} // namespace

SimState::Code InitModem() {
    if (!ModemPortOpen()) {
        Fails(ModemError::NotReady);
        return SimState::NoAnswer;
    }
    DiscardStaleInput();
    State().notReady = false;
    for (const std::string_view line : commands::MultiplexingSwitch)
        TracedWrite(BytesOf(line), CommandTimeoutMs);
    SleepMs(MultiplexingSettleMs);
    DiscardStaleInput();
    if (!RunCommand(commands::Probe, nullptr, ProbeTimeoutMs) ||
        !RunCommand(commands::NumericErrors, nullptr, CommandTimeoutMs))
        return SimState::NoAnswer;
    return CheckPin({}, {});
}

bool RegisterNetwork(std::uint32_t timeoutMs) {
    const Millis deadline = NowMs() + timeoutMs;
    if (!RunCommand(commands::RegistrationReports, nullptr, CommandTimeoutMs) ||
        !RunCommand(commands::AutomaticOperator, nullptr, CommandTimeoutMs))
        return false;
    for (;;) {
        if (State().stopAsked)
            return Fails(ModemError::Stopped);
        if (NowMs() > deadline) {
            State().registered = false;
            return Fails(ModemError::Timeout);
        }
        // A modem that has to be initialised again cannot register; waiting would only use up
        // the time.
        if (State().notReady)
            return Fails(ModemError::NotReady);
        CommandOutput output(RegistrationBufferBytes);
        RunCommand(commands::RegistrationQuery, &output, CommandTimeoutMs);
        const std::string_view status = output.Text();
        if (status.size() > commands::RegistrationStatusIndex &&
            status[commands::RegistrationStatusIndex] == commands::Registered) {
            State().registered = true;
            State().lastError = ModemError::None;
            return true;
        }
        SleepMs(RegistrationPollPauseMs);
    }
}

bool OpenBearer(std::string_view accessPointName, std::string_view userName, std::string_view password) {
    CommandText setAccessPoint(commands::SetAccessPointName);
    setAccessPoint.AddQuoted(accessPointName);
    CommandText setUser(commands::SetUserName);
    setUser.AddQuoted(userName);
    CommandText setPassword(commands::SetPassword);
    setPassword.AddQuotedSecret(password);
    if (!AllSendable({&setAccessPoint, &setUser, &setPassword}))
        return false;
    CloseBearer();
    for (const std::string_view step : commands::BearerPreparation)
        if (!RunCommand(step, nullptr, CommandTimeoutMs))
            return false;
    for (const CommandText* step : {&setAccessPoint, &setUser, &setPassword})
        if (!RunCommand(*step, nullptr, CommandTimeoutMs))
            return false;
    return RunCommand(commands::StartBearer, nullptr, CommandTimeoutMs);
}

void CloseBearer() {
    for (const std::string_view step : commands::BearerShutdown)
        RunCommand(step, nullptr, CommandTimeoutMs);
}

bool OpenTcp(std::string_view host, std::uint16_t port, std::uint32_t timeoutMs) {
    CommandText create(commands::CreateTcpClient);
    create.Add(commands::Socket).Add(",").AddQuoted(host).Add(",").Add(port);
    if (!AllSendable({&create}))
        return false;
    CloseTcp();
    if (!RunCommand(create, nullptr, CommandTimeoutMs))
        return false;
    State().socketOpen = true;
    if (timeoutMs == 0)
        return Fails(ModemError::Timeout);
    if (!AwaitSocketReady(timeoutMs))
        return false;
    CommandText dataMode(commands::TcpDataMode);
    dataMode.Add(commands::Socket).Add(",1");
    return StartDataChannel(dataMode, timeoutMs);
}

void CloseTcp() {
    CommandText leaveDataMode(commands::TcpDataMode);
    leaveDataMode.Add(commands::Socket).Add(",0");
    CommandText close(commands::CloseTcpSocket);
    close.Add(commands::Socket);
    RunCommand(leaveDataMode, nullptr, CommandTimeoutMs);
    RunCommand(close, nullptr, CommandTimeoutMs);
    State().socketOpen = false;
}

int SendTcp(std::span<const std::uint8_t> bytes) {
    if (!State().socketOpen)
        return ModemError::NotOpen;
    for (const std::vector<std::uint8_t>& payload : EscapedPayloads(bytes))
        if (!SendFrame(FrameKind::Data, payload, CommandTimeoutMs)) {
            // A port that went away took the socket with it, as a broken frame would show.
            if (!ModemPortOpen())
                MarkModemLost();
            Fails(ModemError::Timeout);
            return ModemError::Timeout;
        }
    return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
}

int ReadTcp(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    ModemState& state = State();
    if (!state.socketOpen && state.receiveBuffer.Empty())
        return ModemError::NotOpen;
    const Millis deadline = NowMs() + timeoutMs;
    state.reportedError = 0;
    while (NowMs() <= deadline && state.receiveBuffer.Size() < buffer.size() && state.socketOpen &&
           state.reportedError == 0 && !state.stopAsked && PollModem() != FrameResult::Broken) {
    }
    if (state.reportedError != 0)
        state.lastError = state.reportedError;
    return static_cast<int>(state.receiveBuffer.Take(buffer));
}

bool OpenFtp(std::string_view host, std::uint16_t port, std::string_view userName,
             std::string_view password) {
    if (!State().registered)
        return Fails(ModemError::NotRegistered);
    CommandText create(commands::CreateFtpSession);
    create.Add(commands::Socket).Add(",").AddQuoted(host).Add(",").Add(port);
    create.Add(",").AddQuoted(userName).Add(",").AddQuotedSecret(password);
    if (!AllSendable({&create}))
        return false;
    CloseFtp();
    if (!RunCommand(create, nullptr, CommandTimeoutMs))
        return false;
    State().ftpOpen = true;
    return true;
}

void CloseFtp() {
    CommandText close(commands::CloseFtpSession);
    close.Add(commands::Socket);
    RunCommand(close, nullptr, CommandTimeoutMs);
    State().ftpOpen = false;
}

std::optional<FtpDownload> FtpGetFile(std::string_view remotePath, std::uint32_t timeoutMs) {
    if (!State().registered)
        return NoDownload(ModemError::NotRegistered);
    if (!State().ftpOpen)
        return NoDownload(ModemError::NotOpen);
    CommandText fetch(commands::FetchFile);
    fetch.Add(commands::Socket).Add(",1,").AddQuoted(remotePath);
    if (!AllSendable({&fetch}))
        return std::nullopt;
    State().socketOpen = true;
    if (!StartDataChannel(fetch, timeoutMs))
        return std::nullopt;
    FtpDownload download;
    download.bytes.reserve(FtpFirstBlockBytes);
    // The server's end of text does not end the download early: the time given is the time taken.
    const Millis deadline = NowMs() + timeoutMs;
    State().reportedError = 0;
    while (NowMs() <= deadline && State().reportedError == 0 && !State().stopAsked) {
        MoveReceived(download);
        if (PollModem() == FrameResult::Broken)
            break;
    }
    MoveReceived(download);
    if (State().reportedError != 0)
        return NoDownload(State().reportedError);
    return download;
}

bool SocketOpen() {
    return State().socketOpen;
}

bool FtpOpen() {
    return State().ftpOpen;
}

void ResetModem() {
    CloseModemPort();
    ResetModemState();
}

} // namespace quillset::modem
