#pragma once

#include "modem/Frames.h"
#include "modem/ModemTrace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillset::modem {

// Codes of LastError(), which holds an int because a number above 0 is the one a "+CME ERROR"
// or "+CMS ERROR" reply gave. The codes of the driver's own are these, and the counts of SendTcp
// and ReadTcp use the same negative values.
namespace ModemError {
enum Code : int {
    None = 0,
    Answered = -1,      // the modem answered "ERROR"
    Timeout = -2,       // the deadline passed
    NotOpen = -3,       // the socket or the FTP connection is not open
    NotRegistered = -4, // the modem is not registered with the network
    NotReady = -5,      // the modem must be initialised again
    UnsafeText = -6,    // a text would change the command it goes into; nothing was sent
    TooLong = -7,       // the command does not fit the modem's line; nothing was sent
    Stopped = -8,       // the operator stopped the test
};
} // namespace ModemError

// A sentence for the code, for a status line or a log; an error about the test server names it
// when server ("HOST:PORT") is given: "the server refused the connection to HOST:PORT (error 842)".
std::string ModemErrorText(int code, std::string_view server = {});
// The sentence for LastError, naming the command that got no answer when the time ran out.
std::string ModemFailureText(std::string_view server = {});

// Asked from the window while a test waits (its idle hook keeps the window going): every wait of
// the driver ends within a poll, and every command after it fails at once as
// ModemError::Stopped, so the clean-up does not wait either. ClearModemStop before the next test.
void AskModemToStop();
void ClearModemStop();
bool ModemStopAsked();

// What InitModem and CheckPin found of the SIM.
namespace SimState {
enum Code : int {
    Ready = 0,
    WantsPin = 1,
    WantsPuk = 2,
    NoAnswer = -1, // the modem did not answer the query, or no port is open
};
} // namespace SimState

int LastError();
bool ModemNotReady();
bool ModemRegistered();

constexpr std::uint32_t CommandTimeoutMs = 20000;
constexpr std::uint32_t PollTimeoutMs = 200;
// "AT", the command and CR LF must fit the modem's 100-byte line buffer with its NUL.
constexpr std::size_t MaxCommandLineBytes = ReplyText::Capacity;

// The lines of one AT frame; a frame with more than 10 lines has the rest dropped. The views
// point into the text that was split.
constexpr std::size_t MaxReplyLines = 10;
struct ReplyLines {
    std::array<std::string_view, MaxReplyLines> line{};
    std::size_t count = 0;

    const std::string_view* begin() const { return line.data(); }
    const std::string_view* end() const { return line.data() + count; }
};

// CR, LF and NUL separate lines; empty lines are skipped.
ReplyLines SplitLines(std::string_view text);
// Removes the spaces (only the space character) at both ends.
std::string_view TrimSpaces(std::string_view line);
// Every ":" becomes a space, the first prefixLength characters go, and the rest is trimmed:
// "+CPIN: READY" stripped with "+CPIN" is "READY".
std::string StripPrefix(std::string_view line, std::size_t prefixLength);

// A line holding "+CME ERROR" or "+CMS ERROR", and the number it reports.
bool IsErrorReport(std::string_view line);
int ReportedError(std::string_view line);

// A command text that knows where its secret sits (a PIN, a PUK, a password), so the trace can
// hide it, and whether its quoted arguments are safe to send.
class CommandText {
public:
    CommandText() = default;
    explicit CommandText(std::string_view text) : text_(text) {}

    CommandText& Add(std::string_view text);
    CommandText& Add(int number);
    CommandText& AddSecret(std::string_view text);
    // A double-quoted argument. A double quote would end the argument and a control byte (CR, LF,
    // backspace, ESC, ...) would be acted on, letting the rest run as commands of its own, so
    // such a text makes the command unsafe.
    CommandText& AddQuoted(std::string_view text);
    CommandText& AddQuotedSecret(std::string_view text);

    const std::string& Text() const { return text_; }
    SecretSpan Secret() const { return secret_; }
    // 0 when the command can be sent, else the ModemError that refuses it.
    int Problem() const;

private:
    void MarkSecret(std::size_t offset, std::size_t length);

    std::string text_;
    SecretSpan secret_;
    bool unsafe_ = false;
};

// The information lines a command gathers, bounded by the buffer its caller sizes: a buffer of
// n bytes holds n - 1 characters and its NUL. What does not fit is dropped.
class CommandOutput {
public:
    explicit CommandOutput(std::size_t bufferBytes) : limit_(bufferBytes > 0 ? bufferBytes - 1 : 0) {}

    void Clear() { text_.clear(); }
    // Adds "\n" when the output is not empty, then the line.
    void Append(std::string_view line);
    std::string_view Text() const { return text_; }

private:
    void AppendBounded(std::string_view text);

    std::string text_;
    std::size_t limit_;
};

// Buffers of the callers that read a command's output.
constexpr std::size_t PinStateBufferBytes = 52;
constexpr std::size_t RegistrationBufferBytes = 12;

// Receives one frame within 200 ms and acts on its unsolicited lines: +CME ERROR 843 closes the
// socket, an odd +WIND marks the modem not ready, +CREG sets the registered flag. A broken frame
// marks the modem lost.
FrameResult PollModem();
// Polls until nothing more arrives or a frame breaks, for at most limitMs, so a modem that
// keeps talking cannot hold the caller; the last result of the poll.
FrameResult DrainModem(std::uint32_t limitMs);

// Sends "AT" + command + CR LF in an AT frame and waits for the final result; true on "OK" or
// "CONNECT". Commands whose name begins "+CPIN", "D" or "+CGDATA" (and the empty command) end at
// their first information line. The information lines go to output when one is given.
bool RunCommand(std::string_view command, CommandOutput* output, std::uint32_t timeoutMs,
                SecretSpan secret = {});
bool RunCommand(const CommandText& command, CommandOutput* output, std::uint32_t timeoutMs);

// Sends "AT" + command + CR LF in an AT frame and waits for nothing, for commands whose answer
// comes on the data channel. False when the line is too long or the frame did not go out.
bool SendCommandFrame(std::string_view command, std::uint32_t timeoutMs, SecretSpan secret = {});

// Answers the SIM's PIN or PUK request with the codes given, at most once per call, so a wrong
// PIN is never tried again until the SIM locks. A PIN or PUK that is not all digits is refused
// before anything is sent, as SimState::NoAnswer with LastError ModemError::UnsafeText.
SimState::Code CheckPin(std::string_view pin, std::string_view puk);

} // namespace quillset::modem
