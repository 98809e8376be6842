/*
 * Simulates the modem between the host's bytes and a relay connection. Receive buffers input and,
 * by the current mode, collects text lines or cuts frames; commands from both end in Execute,
 * which picks a handler, while socket data goes to the relay when data mode is on. Replies, echo
 * and relay events gather in one output buffer, which the caller empties with TakeOutput. The
 * caller also asks RelayEvents what to wait for and passes the result to OnRelayEvents. Once
 * hungUp_ is set, Receive processes nothing more.
 */
#include "sim/ModemDevice.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace quillset::sim {

using modemwire::Bytes;
using modemwire::ByteView;

namespace {

// A line longer than this is no command the modem knows; the rest is dropped.
constexpr std::size_t MaxTextLine = 512;
constexpr std::string_view DataGreeting = "\r\nCONNECT\r\n";

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Quotes are removed and protect commas: 4,1,"a,b",21 gives 4, 1, a,b and 21. The list starts with
// one empty argument, so "AT+CPIN=" has one argument and not none, and a trailing comma adds an
// empty one.
std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> args(1);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            args.emplace_back();
        else
            args.back() += c;
    }
    return args;
}

// The whole frame at the start of the bytes, or nothing while part of it has still to arrive.
std::optional<ModemFrame> CutFrame(ByteView bytes) {
    // The length is in the header, so nothing can be decided before the header is complete.
    if (bytes.size() < modemwire::HeaderBytes)
        return std::nullopt;
    // The added 1 is the checksum byte behind the payload.
    const std::size_t total = modemwire::HeaderBytes + modemwire::PayloadLength(bytes[1], bytes[2]) + 1;
    if (bytes.size() < total)
        return std::nullopt;
    ModemFrame frame;
    frame.start = bytes[0];
    // The kind is in the upper five bits of the third byte: 0x0A shifted right by 3 is kind 1.
    frame.kind = static_cast<std::uint8_t>(bytes[2] >> 3);
    frame.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(total));
    frame.payload.assign(frame.bytes.begin() + modemwire::HeaderBytes, frame.bytes.end() - 1);
    // The checksum covers everything before it, header included. A mismatch still yields a frame,
    // so Receive can step over it and HandleFrame can record it.
    frame.checksumOk = modemwire::Checksum(bytes.first(total - 1)) == bytes[total - 1];
    return frame;
}

// The view does not own its bytes; the text must outlive it.
ByteView ViewOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

// Starting multiplexed also means echo off and numeric errors on. Starting with an open socket
// marks the IP stack and bearer as up and the socket as held, though the relay is not connected.
ModemDevice::ModemDevice(ModemConfig& config, ModemRecord& record)
    : config_(config), record_(record), multiplexed_(config.multiplexedAtStart),
      echo_(!config.multiplexedAtStart), numericErrors_(config.multiplexedAtStart), sim_(config.sim),
      pinAttemptsLeft_(config.pinAttempts), ipStack_(config.socketOpenAtStart),
      bearerOpen_(config.socketOpenAtStart), bearerUp_(config.socketOpenAtStart),
      heldSocket_(config.socketOpenAtStart) {}

void ModemDevice::Receive(ByteView bytes) {
    // Input is kept across calls because a frame may arrive in several pieces.
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::size_t used = 0;
    // Mode and hang-up are tested again on each pass, since the command just executed may have
    // changed either.
    while (used < pending_.size() && !hungUp_) {
        if (!multiplexed_) {
            TakeTextByte(pending_[used++]);
            continue;
        }
        if (modemwire::AtStart != pending_[used] && modemwire::DataStart != pending_[used]) {
            TakeStrayByte(pending_[used++]);
            continue;
        }
        const std::optional<ModemFrame> frame = CutFrame(ByteView(pending_).subspan(used));
        // The incomplete frame stays in pending_ and is tried again when more bytes arrive.
        if (!frame)
            break;
        used += frame->bytes.size();
        HandleFrame(*frame);
    }
    // Only consumed bytes are removed. After a hang-up the remainder stays in the buffer unread.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void ModemDevice::TakeTextByte(std::uint8_t byte) {
    // Echo comes before the byte is acted on, so the carriage return is echoed ahead of the reply
    // it triggers.
    if (echo_ && !config_.silent)
        output_.push_back(byte);
    const char c = static_cast<char>(byte);
    if (c == '\r') {
        // The line is emptied as it is taken, so the next command starts clean. Line feeds are
        // never stored, so "AT\r\n" leaves nothing behind for the next line.
        const std::string line = std::exchange(textLine_, {});
        if (!line.empty())
            Execute(line);
    } else if (!IsLineBreak(c) && textLine_.size() < MaxTextLine) {
        textLine_ += c;
    }
}

// Text between frames is no command, except the one that switches multiplexing off: the host
// sends it unframed when it does not know which mode the modem is in.
void ModemDevice::TakeStrayByte(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (c != '\r') {
        if (!IsLineBreak(c) && textLine_.size() < MaxTextLine)
            textLine_ += c;
        return;
    }
    const std::string line = std::exchange(textLine_, {});
    AtCommand command;
    // This Parse only tests the name; Execute parses the line again and records it. Other stray
    // lines vanish without a record or a reply.
    if (Parse(line, command) && command.name == "+WMUX")
        Execute(line);
}

void ModemDevice::HandleFrame(const ModemFrame& frame) {
    // Recorded before the checksum test, so damaged frames show in the record although they have
    // no other effect.
    record_.frames.push_back(frame);
    if (!frame.checksumOk)
        return;
    if (config_.hangUpOnSocketData && frame.start == modemwire::DataStart &&
        frame.kind == modemwire::DataKind) {
        hungUp_ = true;
        return;
    }
    if (frame.start == modemwire::AtStart) {
        std::string line(frame.payload.begin(), frame.payload.end());
        // Names and arguments are compared exactly, so a trailing carriage return would spoil the
        // match. A frame left empty still reaches Execute and gets ERROR, whereas an empty line in
        // text mode is ignored.
        while (!line.empty() && IsLineBreak(line.back()))
            line.pop_back();
        Execute(line);
    } else if (frame.kind == modemwire::DataKind) {
        HandleSocketData(frame.payload);
    }
}

void ModemDevice::HandleSocketData(ByteView payload) {
    Bytes data;
    const bool stillOpen = modemwire::Unescape(payload, data);
    // Recorded whether or not data mode is on; only the relay depends on the mode.
    record_.socketData.insert(record_.socketData.end(), data.begin(), data.end());
    if (dataMode_)
        relay_.Send(data);
    // The close comes after the send, so data that arrived together with the end still reaches the
    // relay.
    if (!stillOpen) {
        relay_.Close();
        dataMode_ = false;
    }
}

// The order of the tests matters: a command is recorded even when the modem is silent, and the
// configured hang-ups, silences and canned replies take precedence over the handler. A canned
// reply therefore leaves the modem's state untouched.
void ModemDevice::Execute(std::string_view line) {
    record_.commands.emplace_back(line);
    if (config_.silent)
        return;
    AtCommand command;
    if (!Parse(line, command)) {
        Send("\r\nERROR\r\n");
        return;
    }
    if (config_.hangUpOnCommand == command.name) {
        hungUp_ = true;
        return;
    }
    if (config_.silentCommands.contains(command.name))
        return;
    if (const auto canned = config_.cannedReplies.find(command.name); canned != config_.cannedReplies.end()) {
        // Each text is sent separately and unchanged, so it has to bring its own line breaks.
        for (const std::string& text : canned->second)
            Send(text);
        return;
    }
    if (const Handler handler = FindHandler(command.name))
        (this->*handler)(command);
    else
        Send("\r\nERROR\r\n");
}

// Splits "AT+CREG=1" into the name "+CREG" and the argument 1, and "AT+CPIN?" into "+CPIN" with
// the query flag. Only the "AT" may be in either case. On false the command is left as it was.
bool ModemDevice::Parse(std::string_view line, AtCommand& command) {
    if (line.size() < 2 || std::toupper(static_cast<unsigned char>(line[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(line[1])) != 'T')
        return false;
    const std::string_view rest = line.substr(2);
    // Without = or ? the search gives npos, which std::min turns into the full length.
    const std::size_t nameEnd = std::min(rest.find_first_of("=?"), rest.size());
    command.name = std::string(rest.substr(0, nameEnd));
    // The first separator decides: "+CREG=?" is a setting with the argument "?", not a query.
    if (nameEnd < rest.size() && rest[nameEnd] == '?')
        command.query = true;
    else if (nameEnd < rest.size())
        command.args = SplitArguments(rest.substr(nameEnd + 1));
    return true;
}

// Replies take the mode in force at the moment of sending, so a handler that switches modes must
// order its reply accordingly.
void ModemDevice::Send(std::string_view text) {
    if (!multiplexed_) {
        output_.insert(output_.end(), text.begin(), text.end());
        return;
    }
    const Bytes frame = modemwire::AtFrame(text);
    output_.insert(output_.end(), frame.begin(), frame.end());
}

// The lines and the closing OK go to Send as one text, so they are framed together when
// multiplexed.
void ModemDevice::Reply(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\r\n" + line + "\r\n";
    Send(text + "\r\nOK\r\n");
}

std::string ModemDevice::ErrorLine(int cme) const {
    return numericErrors_ ? "+CME ERROR: " + std::to_string(cme) : "ERROR";
}

void ModemDevice::Fail(int cme) {
    Send("\r\n" + ErrorLine(cme) + "\r\n");
}

void ModemDevice::SendUnsolicited(std::string_view line) {
    Send("\r\n" + std::string(line) + "\r\n");
}

// Bypasses framing even when multiplexed, so the caller must supply the bytes exactly as they
// should appear.
void ModemDevice::SendRaw(ByteView bytes) {
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void ModemDevice::SendSocketData(ByteView data) {
    // Data frames are used whatever multiplexed_ says; only command replies follow that mode.
    const Bytes frames = modemwire::EscapedDataFrames(data);
    output_.insert(output_.end(), frames.begin(), frames.end());
}

void ModemDevice::SendEndOfText() {
    // Built with DataFrame and not EscapedDataFrames, because this ETX marks the end and must stay
    // distinct from one inside the data.
    const Bytes frame = modemwire::DataFrame(std::vector<std::uint8_t>{modemwire::Etx});
    output_.insert(output_.end(), frame.begin(), frame.end());
}

void ModemDevice::SendDataGreeting() {
    const Bytes frame = modemwire::DataFrame(ViewOf(DataGreeting));
    output_.insert(output_.end(), frame.begin(), frame.end());
}

void ModemDevice::SetRegistration(int status) {
    // Stored even with reports off, so the next +CREG query shows the new status.
    config_.registration = status;
    if (registrationReports_ == 1)
        SendUnsolicited("+CREG: " + std::to_string(status));
}

Bytes ModemDevice::TakeOutput() {
    // Leaves the buffer empty, so each byte is handed out once.
    return std::exchange(output_, {});
}

ModemStatus ModemDevice::Status() const {
    ModemStatus status;
    status.multiplexed = multiplexed_;
    status.echo = echo_;
    status.sim = sim_;
    status.pinAttemptsLeft = pinAttemptsLeft_;
    status.bearerUp = bearerUp_;
    // A held socket counts as open here, though no relay connection exists for it.
    status.tcp = relay_.Open() || heldSocket_ ? TcpState::Open
                 : relay_.Connecting()        ? TcpState::Connecting
                                              : TcpState::Closed;
    status.dataMode = dataMode_;
    status.ftpOpen = ftpOpen_;
    return status;
}

namespace {

// Outside data mode only a close matters. In data mode without room for output the relay is asked
// for nothing, so received bytes wait there and the output buffer does not grow.
ModemRelay::Interest InterestOf(bool dataMode, bool roomForOutput) {
    if (!dataMode)
        return ModemRelay::Interest::CloseOnly;
    return roomForOutput ? ModemRelay::Interest::Data : ModemRelay::Interest::Nothing;
}

} // namespace

short ModemDevice::RelayEvents(bool roomForOutput) const {
    return relay_.Events(InterestOf(dataMode_, roomForOutput));
}

void ModemDevice::OnRelayEvents(short revents, bool roomForOutput) {
    Bytes received;
    // The interest is worked out again from dataMode_ and roomForOutput, so pass the same
    // roomForOutput as to RelayEvents to keep it in line with what was waited for.
    const ModemRelay::Event event = relay_.OnEvents(revents, InterestOf(dataMode_, roomForOutput), received);
    OnRelayEvent(event, received);
}

void ModemDevice::OnRelayEvent(ModemRelay::Event event, ByteView received) {
    switch (event) {
    case ModemRelay::Event::None:
        break;
    case ModemRelay::Event::Connected:
        SendUnsolicited("+WIPREADY: 2,1");
        break;
    case ModemRelay::Event::Refused:
        SendUnsolicited(ErrorLine(ModemCme::ConnectionRefused));
        break;
    case ModemRelay::Event::Received:
        SendSocketData(received);
        break;
    case ModemRelay::Event::Closed:
        // In data mode the host is reading the data channel, so the end is marked there; otherwise
        // it gets an error line. The flag is cleared only afterwards because this test needs it.
        if (dataMode_)
            SendEndOfText();
        else
            SendUnsolicited(ErrorLine(ModemCme::RemoteClosed));
        dataMode_ = false;
        break;
    }
}

} // namespace quillset::sim
