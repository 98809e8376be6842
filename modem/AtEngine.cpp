/*
 * Sends AT commands to the modem one at a time, reads the reply line by line until a line settles
 * it, and keeps track of what the modem reports by itself. A command is built as text with its
 * secrets marked, checked, framed with AT and CR LF, and sent; the reply frames are then split
 * into lines that end the command or go into a bounded output. Before each send, waiting frames
 * are drained and acted on as unsolicited reports. The last error, the stop request and the
 * not-ready and registered flags live in the one ModemState that State() gives, so a failure is
 * looked up there after a false result.
 */
#include "modem/AtEngine.h"

#include "link/Clock.h"
#include "modem/ModemCommands.h"
#include "modem/ModemState.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

namespace quillset::modem {

namespace {

constexpr std::string_view CommandPrefixText = "AT";
constexpr std::string_view LineEnd = "\r\n";

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string CommandLine(std::string_view command) {
    return std::string(CommandPrefixText) + std::string(command) + std::string(LineEnd);
}

// The decimal number at the start of the text, after spaces, as atoi reads it: 0 when there is
// none, the nearest bound when it is too large.
int ReadDecimal(std::string_view text) {
    text = TrimSpaces(text);
    // from_chars takes a minus sign but no plus sign, so a plus is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves the value untouched when it overflows, so the bound is chosen here by the
    // sign.
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? INT_MIN : INT_MAX;
    // Reading stops at the first character that is not a digit: "1,5" gives 1.
    return end == text.data() ? 0 : value;
}

int NumberAfterFirstSpace(std::string_view line) {
    const std::size_t space = line.find(' ');
    return space == std::string_view::npos ? 0 : ReadDecimal(line.substr(space + 1));
}

// Applies a line that answers no command to the shared state; PollModem calls it for each line of
// an AT frame.
void ActOnUnsolicited(std::string_view line) {
    ModemState& state = State();
    if (IsErrorReport(line)) {
        state.reportedError = ReportedError(line);
        if (state.reportedError == commands::SocketClosedError)
            state.socketOpen = false;
    }
    // Only an odd number sets the flag, and nothing here clears it: an even one leaves it as it
    // was.
    if (Contains(line, commands::RestartIndication) && NumberAfterFirstSpace(line) % 2 != 0)
        state.notReady = true;
    // Any number but 1 clears the flag, and so does a line without a space, which counts as 0.
    if (Contains(line, commands::RegistrationIndication))
        state.registered = NumberAfterFirstSpace(line) == 1;
}

// The command's name up to its first "=", "?" or space, which reply lines are matched against:
// "+CSQ?" gives "+CSQ". Without any of these, find_first_of gives npos and the bound takes the
// whole command.
std::string_view CommandPrefix(std::string_view command) {
    return command.substr(0, std::min(command.find_first_of("=? "), command.size()));
}

bool EndsAtFirstLine(std::string_view prefix) {
    return std::any_of(commands::FirstLineCommands.begin(), commands::FirstLineCommands.end(),
                       [prefix](std::string_view name) { return name.starts_with(prefix); });
}

bool Succeeds() {
    State().lastError = ModemError::None;
    return true;
}

// How one reply line ends the command, if it does.
std::optional<bool> TakeReplyLine(std::string_view line, std::string_view prefix, bool endsAtFirstLine,
                                  CommandOutput* output) {
    // Tested before the plain error word, so that a report which also holds that word keeps its
    // number.
    if (IsErrorReport(line))
        return Fails(ReportedError(line));
    if (Contains(line, commands::Error))
        return Fails(ModemError::Answered);
    if (line.starts_with(commands::Ok) || Contains(line, commands::Connect))
        return Succeeds();
    // A line that holds the prefix loses as many characters from its front as the prefix has;
    // other lines are kept as they came.
    if (output != nullptr)
        output->Append(Contains(line, prefix) ? StripPrefix(line, prefix.size()) : std::string(line));
    if (endsAtFirstLine)
        return Succeeds();
    return std::nullopt;
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <std::size_t N> bool IsOneOf(std::string_view text, const std::array<std::string_view, N>& texts) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// Words for both kinds of code: the program's own, named in the switch, and the numbers the modem
// reports, looked up in a table. A number not in the table is still shown as it is.
std::string ModemErrorText(int code, std::string_view server) {
    switch (code) {
    case ModemError::None:
        return "no error";
    case ModemError::Answered:
        return "the modem answered ERROR";
    case ModemError::Timeout:
        return "the modem did not answer in time";
    case ModemError::NotOpen:
        return "the socket or the FTP connection is not open";
    case ModemError::NotRegistered:
        return "the modem is not registered with the network";
    case ModemError::NotReady:
        return "the modem is not ready: it must be initialised again";
    case ModemError::UnsafeText:
        return "refused: a text holds a double quote or a control character, or a PIN or PUK holds more than "
               "digits";
    case ModemError::TooLong:
        return "refused: the command is longer than the modem's line";
    case ModemError::Stopped:
        return "stopped by the operator";
    default:
        break;
    }
    const auto* known =
        std::find_if(commands::ReportedErrors.begin(), commands::ReportedErrors.end(),
                     [code](const commands::ReportedError& error) { return error.code == code; });
    if (known == commands::ReportedErrors.end())
        return "the modem reported error " + std::to_string(code);
    std::string text(known->words);
    if (known->aboutServer && !server.empty())
        text += " to " + std::string(server);
    return text + " (error " + std::to_string(code) + ")";
}

std::string ModemFailureText(std::string_view server) {
    const ModemState& state = State();
    std::string text = ModemErrorText(state.lastError, server);
    // The name of the unanswered command is added only for a timeout, since it tells nothing about
    // other errors.
    if (state.lastError == ModemError::Timeout && state.unanswered)
        text += ": AT" + *state.unanswered + " got no answer";
    return text;
}

// The request stays set until ClearModemStop; until then RunCommand refuses new commands, and a
// running one ends at its next check between frames.
void AskModemToStop() {
    State().stopAsked = true;
}

void ClearModemStop() {
    State().stopAsked = false;
}

bool ModemStopAsked() {
    return State().stopAsked;
}

int LastError() {
    return State().lastError;
}

bool IsErrorReport(std::string_view line) {
    return std::any_of(commands::ErrorReports.begin(), commands::ErrorReports.end(),
                       [line](std::string_view report) { return Contains(line, report); });
}

// One prefix length serves all the error reports, so each report in the list must fit it.
int ReportedError(std::string_view line) {
    return ReadDecimal(StripPrefix(line, commands::ErrorReportPrefixLength));
}

bool ModemNotReady() {
    return State().notReady;
}

bool ModemRegistered() {
    return State().registered;
}

// The lines are views into the given text, which must outlive them. A run of breaks counts as one,
// so "\r\nOK\r\n" gives the single line "OK" and no empty ones; lines past MaxReplyLines are
// dropped.
ReplyLines SplitLines(std::string_view text) {
    // The length is given because the literal holds a NUL, at which a plain conversion would stop.
    constexpr std::string_view Breaks("\r\n\0", 3);
    ReplyLines lines;
    std::size_t start = text.find_first_not_of(Breaks);
    while (start != std::string_view::npos && lines.count < MaxReplyLines) {
        const std::size_t end = std::min(text.find_first_of(Breaks, start), text.size());
        lines.line[lines.count++] = text.substr(start, end - start);
        start = text.find_first_not_of(Breaks, end);
    }
    return lines;
}

std::string_view TrimSpaces(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Every colon becomes a space before the cut, so that the one after the name is trimmed away:
// "+CSQ: 17,99" with length 4 gives "17,99". Colons inside the value change too: "12:30" becomes
// "12 30".
std::string StripPrefix(std::string_view line, std::size_t prefixLength) {
    std::string text(line);
    std::replace(text.begin(), text.end(), ':', ' ');
    text.erase(0, std::min(prefixLength, text.size()));
    return std::string(TrimSpaces(text));
}

CommandText& CommandText::Add(std::string_view text) {
    text_ += text;
    return *this;
}

CommandText& CommandText::Add(int number) {
    return Add(std::to_string(number));
}

CommandText& CommandText::AddSecret(std::string_view text) {
    // Marked before the text is added, while the size is still the offset at which the secret will
    // start.
    MarkSecret(text_.size(), text.size());
    return Add(text);
}

// A double quote would end the text early, and any control byte (CR, LF, NUL, backspace, Ctrl-Z,
// ESC, ETX, DEL) is acted on by the modem's line editor or the multiplexer rather than kept.
CommandText& CommandText::AddQuoted(std::string_view text) {
    const auto unsafe = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '"' || byte < 0x20 || byte == 0x7F;
    };
    if (std::any_of(text.begin(), text.end(), unsafe))
        unsafe_ = true;
    return Add("\"").Add(text).Add("\"");
}

CommandText& CommandText::AddQuotedSecret(std::string_view text) {
    // One further on, past the opening quote that AddQuoted puts first.
    MarkSecret(text_.size() + 1, text.size());
    return AddQuoted(text);
}

// One span reaches from the first secret to the end of the last, so "PUK,PIN" is hidden whole.
void CommandText::MarkSecret(std::size_t offset, std::size_t length) {
    if (length == 0)
        return;
    if (secret_.Empty()) {
        secret_ = {offset, length};
        return;
    }
    // With a PUK of 8 digits at offset 10 and a PIN of 4 at 19, the length becomes 19 + 4 - 10 =
    // 13, comma included. Secrets must therefore be marked in the order they stand.
    secret_.length = offset + length - secret_.offset;
}

int CommandText::Problem() const {
    if (unsafe_)
        return ModemError::UnsafeText;
    if (CommandPrefixText.size() + text_.size() + LineEnd.size() > MaxCommandLineBytes)
        return ModemError::TooLong;
    return ModemError::None;
}

void CommandOutput::Append(std::string_view line) {
    if (!text_.empty())
        AppendBounded("\n");
    AppendBounded(line);
}

void CommandOutput::AppendBounded(std::string_view text) {
    // The smaller of the two is subtracted, so the room cannot wrap below zero. With a limit of 8
    // and 6 bytes held, "abcd" is cut to "ab" without an error; the line separators use up room
    // too.
    const std::size_t room = limit_ - std::min(limit_, text_.size());
    text_ += text.substr(0, room);
}

FrameResult PollModem() {
    ReplyText text;
    const FrameResult result = ReceiveFrame(text, PollTimeoutMs);
    if (result == FrameResult::At)
        for (const std::string_view line : SplitLines(text.View()))
            ActOnUnsolicited(line);
    if (result == FrameResult::Broken)
        MarkModemLost();
    return result;
}

// Polls at least once, then until nothing waits, the link breaks, the time is up or a stop is
// asked, and returns the last poll's result.
FrameResult DrainModem(std::uint32_t limitMs) {
    const Millis deadline = NowMs() + limitMs;
    FrameResult result = FrameResult::Nothing;
    do {
        result = PollModem();
    } while (result != FrameResult::Nothing && result != FrameResult::Broken && NowMs() <= deadline &&
             !ModemStopAsked());
    return result;
}

bool RunCommand(std::string_view command, CommandOutput* output, std::uint32_t timeoutMs, SecretSpan secret) {
    if (CommandLine(command).size() > MaxCommandLineBytes)
        return Fails(ModemError::TooLong);
    if (ModemStopAsked())
        return Fails(ModemError::Stopped);
    // Empties what waits, so that an earlier line is not taken for this command's reply; it may
    // also reveal a restart, hence the check that follows.
    DrainModem(timeoutMs);
    if (State().notReady)
        return Fails(ModemError::NotReady);
    // The timeout is the modem's time to answer: the drain's own poll must not use it up, or the
    // 500 ms probe leaves a modem 300 ms.
    const Millis deadline = NowMs() + timeoutMs;
    // A frame that fails to go out shows up as the deadline passing.
    SendCommandFrame(command, timeoutMs, secret);
    if (output != nullptr)
        output->Clear();
    const std::string_view prefix = CommandPrefix(command);
    const bool endsAtFirstLine = EndsAtFirstLine(prefix);
    for (;;) {
        if (ModemStopAsked())
            return Fails(ModemError::Stopped);
        if (NowMs() > deadline)
            return FailsUnanswered(std::string(prefix));
        if (State().notReady)
            return Fails(ModemError::NotReady);
        ReplyText text;
        const FrameResult result = ReceiveFrame(text, static_cast<std::uint32_t>(MsLeft(deadline)));
        if (result == FrameResult::Broken)
            MarkModemLost();
        // Other frames and empty waits go back to the checks at the top, which end the loop.
        if (result != FrameResult::At)
            continue;
        // The first line that settles the command returns at once; later lines of the same frame
        // are not looked at.
        for (const std::string_view replyLine : SplitLines(text.View()))
            if (const std::optional<bool> done = TakeReplyLine(replyLine, prefix, endsAtFirstLine, output))
                return *done;
    }
}

bool SendCommandFrame(std::string_view command, std::uint32_t timeoutMs, SecretSpan secret) {
    const std::string line = CommandLine(command);
    if (line.size() > MaxCommandLineBytes)
        return Fails(ModemError::TooLong);
    // The caller counts the secret's offset from the start of the command, but the frame begins
    // with "AT", so offset 10 becomes 12.
    if (!secret.Empty())
        secret.offset += CommandPrefixText.size();
    return SendFrame(FrameKind::At, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()},
                     timeoutMs, secret);
}

bool RunCommand(const CommandText& command, CommandOutput* output, std::uint32_t timeoutMs) {
    // Any code but zero refuses the command before anything is sent, so ModemError::None must stay
    // zero.
    if (const int problem = command.Problem())
        return Fails(problem);
    return RunCommand(command.Text(), output, timeoutMs, command.Secret());
}

// Asks what the SIM wants, answers once, and asks again to see the outcome. An empty PIN or PUK
// passes the digit check and means there is none to give.
SimState::Code CheckPin(std::string_view pin, std::string_view puk) {
    if (!IsDigits(pin) || !IsDigits(puk)) {
        Fails(ModemError::UnsafeText);
        return SimState::NoAnswer;
    }
    // A second pass always ends the call, since the SIM has been answered by then.
    bool answered = false;
    for (;;) {
        CommandOutput output(PinStateBufferBytes);
        if (!RunCommand(commands::PinQuery, &output, CommandTimeoutMs))
            return SimState::NoAnswer;
        const std::string_view request = output.Text();
        CommandText answer(commands::PinAnswer);
        if (IsOneOf(request, commands::PinRequests)) {
            // A request that comes back after an answer is returned, not answered again, as a SIM
            // locks after a few wrong tries.
            if (answered || pin.empty())
                return SimState::WantsPin;
            answer.AddSecret(pin);
        } else if (IsOneOf(request, commands::PukRequests)) {
            if (answered || pin.empty() || puk.empty())
                return SimState::WantsPuk;
            answer.AddSecret(puk).Add(",").AddSecret(pin);
        } else {
            return SimState::Ready;
        }
        // The result is not used: the next query tells whether the SIM took the answer.
        RunCommand(answer, nullptr, CommandTimeoutMs);
        answered = true;
    }
}

} // namespace quillset::modem
