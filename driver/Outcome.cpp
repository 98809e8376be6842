#include "driver/Outcome.h"

#include "driver/Models.h"

#include <algorithm>

namespace quillset {

std::string_view StepFailureText(StepFailure failure) {
    switch (failure) {
    case StepFailure::None:
        return "no failure";
    case StepFailure::NotOffered:
        return "this printer does not offer it";
    case StepFailure::NoAnswer:
        return "no answer from the printer";
    case StepFailure::Unanswered:
        return "the printer sent no answer";
    case StepFailure::Busy:
        return "the printer stayed busy";
    case StepFailure::Refused:
        return "the printer refused it";
    case StepFailure::Garbled:
        return "the answer made no sense (another family, or another speed?)";
    case StepFailure::CutShort:
        return "the answer stopped part-way";
    case StepFailure::Unusable:
        return "the answer could not be used";
    case StepFailure::Damaged:
        return "the answer came damaged on the line (repeated or garbled?)";
    case StepFailure::NotSet:
        return "the clock is not set";
    case StepFailure::NothingThere:
        return "nothing was presented to the reader";
    case StepFailure::Cancelled:
        return "cancelled";
    case StepFailure::LeftWaiting:
        return "the printer is left waiting for the rest of it (switch it off and on)";
    case StepFailure::ReaderFailed:
        return "the card reader reported a failure (no card in the slot?)";
    case StepFailure::LineLost:
        return "the port went away (cable or adapter unplugged?)";
    }
    return "unknown failure";
}

namespace {

// Failures after which the printer will not answer whatever is asked next.
bool EndsTheExchange(StepFailure failure) {
    return failure == StepFailure::LineLost || failure == StepFailure::NoAnswer ||
           failure == StepFailure::Busy || failure == StepFailure::Garbled;
}

} // namespace

// An optional part that the printer does not have: it takes the request and says nothing, or
// refuses it, or the family never offers it.
bool Outcome::MeansAbsent(StepFailure failure) {
    return failure == StepFailure::Unanswered || failure == StepFailure::Refused ||
           failure == StepFailure::NotOffered;
}

Outcome::Outcome(TDPrinter& printer, std::string operation)
    : printer_(printer), operation_(std::move(operation)) {
    // A printer driven as another family's is not driven as it expects, whatever this operation
    // does; that is told first, as the failures that follow may well come from it.
    if (const PrinterModel* model = printer.OtherFamilyModel(); model && printer.Connected())
        Fail(WrongFamilyText(*model, printer.PrinterFamily()));
    // A printer that did not take the reset behind its identification does not print as the
    // driver believes, whatever this operation does.
    if (const StepFailure reset = printer.ResetFailure(); reset != StepFailure::None && printer.Connected())
        Record(Kind::Command, "the reset after identification", reset);
    printer.ClearFailure();
}

bool Outcome::Record(Kind kind, std::string_view what, StepFailure failure) {
    lastFailure_ = failure;
    if (failure == StepFailure::None) {
        (kind == Kind::Command ? commandsTaken_ : readingsTaken_) += 1;
        // With the commands counted beforehand the readings between them are no progress
        // towards that count.
        if (kind == Kind::Command)
            commandsDone_.emplace_back(what);
        if (watch_.progress)
            watch_.progress(expected_ > 0 ? commandsTaken_ : commandsTaken_ + readingsTaken_, expected_);
        return true;
    }
    // The first step not begun tells it; the ones after it were never meant to happen. A step
    // stopped at once half-way is told as it stands.
    if (failure == StepFailure::Cancelled || failure == StepFailure::LeftWaiting) {
        if (!std::exchange(cancelled_, true)) {
            failures_.push_back({kind, std::string(what), failure});
            cancelBegun_ = stepBegun_;
        }
        return false;
    }
    // A reading the printer does not offer was not asked for; a command it does not offer did
    // not happen.
    if (kind != Kind::Command && failure == StepFailure::NotOffered)
        return false;
    if (kind == Kind::Optional && MeansAbsent(failure))
        return false;
    if (EndsTheExchange(failure))
        silent_ = true;
    // Once the line has gone every step fails the same way; the first one tells the story.
    if (failure == StepFailure::LineLost && std::exchange(lineLost_, true))
        return false;
    failures_.push_back({kind, std::string(what), failure});
    return false;
}

void Outcome::Fail(std::string message, StepFailure why) {
    if (why == StepFailure::LineLost)
        lineLost_ = true;
    // The operation's own words for a wait the operator ended ("Card reading cancelled").
    if (why == StepFailure::Cancelled)
        cancelled_ = true;
    failures_.push_back({Kind::Own, std::move(message), why});
}

void Outcome::FindNothing(std::string message) {
    nothingThere_ = std::move(message);
}

std::optional<std::string> Outcome::OwnFailure() const {
    for (const Failure& failure : failures_)
        if (failure.kind == Kind::Own)
            return failure.what;
    return std::nullopt;
}

bool Outcome::Stopped() const {
    return silent_ || lineLost_ || cancelled_;
}

StepFailure Outcome::StopReason() const {
    if (lineLost_)
        return StepFailure::LineLost;
    return cancelled_ ? StepFailure::Cancelled : StepFailure::NoAnswer;
}

Verdict Outcome::Result() const {
    if (!failures_.empty() || lineLost_)
        return Verdict::Failed;
    return nothingThere_ ? Verdict::NothingThere : Verdict::Complete;
}

// "3 of 9 commands taken", "after 2 commands", "after 5 readings", or nothing before the first.
std::string Outcome::Progress() const {
    if (expected_ > 0)
        return std::to_string(commandsTaken_) + " of " + std::to_string(expected_) + " commands taken";
    const auto after = [](std::size_t count, const char* one, const char* many) {
        return "after " + std::to_string(count) + " " + (count == 1 ? one : many);
    };
    if (commandsTaken_ > 0)
        return after(commandsTaken_, "command", "commands");
    if (readingsTaken_ > 0)
        return after(readingsTaken_, "reading", "readings");
    return {};
}

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

} // namespace

// "Cancelled: 5 of 12 commands taken (the auto-off time, ...); not sent: the store command, the
// switches", or where nothing was meant to follow in a list, how far it got and where it stopped:
// "Cancelled: after 5 readings, before the serial number", "Cancelled during the logo".
std::string Outcome::CancelledMessage() const {
    const auto cancel = std::find_if(failures_.begin(), failures_.end(), [](const Failure& failure) {
        return failure.why == StepFailure::Cancelled || failure.why == StepFailure::LeftWaiting;
    });
    if (cancel != failures_.end() && cancel->why == StepFailure::LeftWaiting)
        return "Stopped at once during " + cancel->what + ": " + std::string(StepFailureText(cancel->why));
    if (cancel != failures_.end() && cancel->kind == Kind::Own)
        return cancel->what;
    std::string message = "Cancelled";
    const std::string progress = Progress();
    if (!progress.empty())
        message += ": " + progress;
    if (cancel == failures_.end())
        return message;
    std::vector<std::string> notSent;
    if (!cancelBegun_)
        notSent.push_back(cancel->what);
    notSent.insert(notSent.end(), notSent_.begin(), notSent_.end());
    if (cancel->kind == Kind::Command && expected_ > 0 && !notSent.empty()) {
        if (!commandsDone_.empty())
            message += " (" + Joined(commandsDone_) + ")";
        return message + "; not sent: " + Joined(notSent);
    }
    return message + (progress.empty() ? " " : ", ") + (cancelBegun_ ? "during " : "before ") + cancel->what;
}

std::string Outcome::Message() const {
    switch (Result()) {
    case Verdict::Complete:
        return success_.value_or("Operation complete!");
    case Verdict::NothingThere:
        return *nothingThere_;
    case Verdict::Failed:
        break;
    }
    if (cancelled_)
        return CancelledMessage();
    const std::string progress = Progress();
    if (lineLost_) {
        const std::string went = "The printer went away during " + operation_;
        if (progress.empty())
            return went;
        return went + (expected_ > 0 ? " (" + progress + ")" : " " + progress);
    }
    const Failure& first = failures_.front();
    std::string message;
    switch (first.kind) {
    case Kind::Command:
        message = "The printer did not take " + first.what + ": " + std::string(StepFailureText(first.why));
        break;
    case Kind::Reading:
    case Kind::Optional:
        message = "Not read: " + first.what + " (" + std::string(StepFailureText(first.why)) + ")";
        break;
    case Kind::Own:
        message = first.what;
        if (first.why != StepFailure::None)
            message += " (" + std::string(StepFailureText(first.why)) + ")";
        break;
    }
    if (failures_.size() > 1)
        message += " (and " + std::to_string(failures_.size() - 1) + " more)";
    if (first.kind == Kind::Command && !progress.empty())
        message += " (" + progress + ")";
    return message;
}

} // namespace quillset
