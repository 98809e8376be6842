#pragma once

#include "driver/StepFailure.h"
#include "driver/TDPrinter.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillset {

// How an operation ended: the command line's exit status and the window's status colour.
enum class Verdict {
    Complete,     // every reading came and every command was taken
    NothingThere, // the reader worked and found nothing: no card, no barcode
    Failed,
};

// A value read from the printer, or why it is not there. NotOffered: not asked of this printer.
template <class T> struct Reading {
    std::optional<T> value;
    StepFailure failure = StepFailure::NotOffered;

    bool Asked() const { return failure != StepFailure::NotOffered || value.has_value(); }
};

// What one operation with the printer did. Both front ends run every command and reading of an
// operation through one, and it alone decides how the operation ended, so the command line and
// the window can never tell the same events apart differently: a reading that did not come is
// not read, a command the printer did not take is a failure, and a line that went away part-way
// is told as such, with what was done before.
class Outcome {
public:
    Outcome(TDPrinter& printer, std::string operation);

    // The front end's view of the operation while it runs: told after every step (and as the
    // bytes of a long transfer go), and asked before every step whether the operator has had
    // enough. A step not begun for it is cancelled, as is every step after it.
    struct Watch {
        std::function<void(std::size_t done, std::size_t expected)> progress;
        std::function<void(std::size_t done, std::size_t total)> transfer;
        std::function<bool()> cancelled;
        // A cancel that a transfer in progress must finish first, told at once with the time
        // that takes (TDPrinter::TransferWatch).
        std::function<void(Millis msLeft)> finishing;
    };
    void SetWatch(Watch watch) { watch_ = std::move(watch); }
    // For a long transfer inside one step: its bytes go to the watch, and its Cancel is the
    // operation's.
    TDPrinter::TransferWatch Transfer() const {
        return {watch_.transfer, [this] { return CancelAsked(); }, watch_.finishing};
    }

    // A command the printer must take; false when it did not.
    template <class Step> bool Command(std::string_view what, Step&& step) {
        return Record(Kind::Command, what, Run(Kind::Command, step));
    }
    // A command that runs whatever was asked before it, a cancel included: what leaves the printer
    // as it should be, such as a reader's channel closed. Not once the line has gone.
    template <class Step> bool CleanUp(std::string_view what, Step&& step) {
        if (lineLost_)
            return false;
        printer_.ClearFailure();
        stepBegun_ = true;
        return Record(Kind::Command, what, step() ? StepFailure::None : WhyFailed(Kind::Command));
    }
    // For a step that runs outside Command and Read (a sequence of its own): false, the cancel
    // told as the step's, once the operator has had enough.
    bool Proceed(std::string_view what) {
        if (!CancelAsked())
            return true;
        stepBegun_ = false;
        return Record(Kind::Command, what, StepFailure::Cancelled);
    }
    // A reading that must come; false when it did not.
    template <class Step> bool Read(std::string_view what, Step&& step) {
        return Record(Kind::Reading, what, Run(Kind::Reading, step));
    }
    // Something the printer may not be fitted with (a network module, a contactless reader):
    // true when read. A request the printer took, or refused, without an answer means it has
    // none, which is no failure.
    template <class Step> bool ReadOptional(std::string_view what, Step&& step) {
        return Record(Kind::Optional, what, Run(Kind::Optional, step));
    }
    // The same, keeping the value and the reason in a Reading.
    template <class T, class Step> void Read(std::string_view what, Reading<T>& reading, Step&& step) {
        T value{};
        if (Read(what, [&] { return step(value); }))
            reading.value = std::move(value);
        reading.failure = lastFailure_;
    }
    // A part the printer has none of reads as not asked.
    template <class T, class Step>
    void ReadOptional(std::string_view what, Reading<T>& reading, Step&& step) {
        T value{};
        if (ReadOptional(what, [&] { return step(value); }))
            reading.value = std::move(value);
        reading.failure = MeansAbsent(lastFailure_) ? StepFailure::NotOffered : lastFailure_;
    }

    // How many commands the operation means to send, for "3 of 9 commands taken".
    void Expect(std::size_t commands) { expected_ = commands; }
    // The commands the operation meant to send after the one that ended it, named in the report
    // of a cancel: "not sent: the switches, the self-test".
    void NotSent(std::vector<std::string> commands) { notSent_ = std::move(commands); }
    // A failure in the operation's own words, such as "Card reading failed!"; why, when known,
    // follows it.
    void Fail(std::string message, StepFailure why = StepFailure::None);
    // The reader worked and found nothing, told in the operation's words ("No barcode to read!").
    void FindNothing(std::string message);
    // A success message of the operation's own, in place of "Operation complete!".
    void Succeed(std::string message) { success_ = std::move(message); }

    // The line went away, the printer no longer acknowledges anything, or the operator
    // cancelled: nothing more is to be asked, and StopReason says why.
    bool Stopped() const;
    StepFailure StopReason() const;
    bool LineLost() const { return lineLost_; }
    bool Cancelled() const { return cancelled_; }
    bool Failed() const { return Result() == Verdict::Failed; }
    Verdict Result() const;
    // One line for the operator: "Operation complete!", the operation's own message, or what went
    // wrong first and how far the operation got.
    std::string Message() const;
    std::size_t CommandsTaken() const { return commandsTaken_; }
    // The first failure given in the operation's own words, as given, for a page that shows it
    // in a message box of its own.
    std::optional<std::string> OwnFailure() const;

private:
    enum class Kind { Command, Reading, Optional, Own };
    static bool MeansAbsent(StepFailure failure);
    struct Failure {
        Kind kind;
        std::string what;
        StepFailure why;
    };

    // The step, unless the operator has had enough before it began.
    template <class Step> StepFailure Run(Kind kind, Step& step) {
        stepBegun_ = false;
        if (CancelAsked())
            return StepFailure::Cancelled;
        stepBegun_ = true;
        printer_.ClearFailure();
        return step() ? StepFailure::None : WhyFailed(kind);
    }
    // Why a step that gave false failed. One the driver said nothing of is a command the caller
    // would not send (a value outside what the printer takes), or an answer it could not use.
    StepFailure WhyFailed(Kind kind) const {
        const StepFailure failure = printer_.LastFailure();
        if (failure != StepFailure::None)
            return failure;
        return kind == Kind::Command ? StepFailure::NotOffered : StepFailure::Unusable;
    }
    bool Record(Kind kind, std::string_view what, StepFailure failure);
    // The operator's Cancel, through the watch or the printer's cancel check, or one seen before.
    bool CancelAsked() const {
        return cancelled_ || (watch_.cancelled && watch_.cancelled()) || printer_.CancelAsked();
    }
    std::string Progress() const;
    std::string CancelledMessage() const;

    TDPrinter& printer_;
    std::string operation_;
    std::vector<Failure> failures_;
    std::vector<std::string> commandsDone_; // what each command taken was, in order
    std::vector<std::string> notSent_;
    std::optional<std::string> nothingThere_;
    std::optional<std::string> success_;
    std::size_t expected_ = 0;
    std::size_t commandsTaken_ = 0;
    std::size_t readingsTaken_ = 0;
    StepFailure lastFailure_ = StepFailure::None;
    bool lineLost_ = false;
    bool silent_ = false;
    bool cancelled_ = false;
    bool stepBegun_ = false;   // the last step ran, rather than being cancelled before it began
    bool cancelBegun_ = false; // the cancel ended a step that had begun
    Watch watch_;
};

} // namespace quillset
