#pragma once

#include <cstdint>
#include <string_view>

namespace quillset {

// Why one command or reading of an operation did not happen as asked. The driver notes it where
// it finds out; the operation's outcome (driver/Outcome.h) words it for the operator.
enum class StepFailure : std::uint8_t {
    None,
    NotOffered,   // the family or the firmware does not have it: nothing was sent
    NoAnswer,     // the printer did not acknowledge the request
    Unanswered,   // the printer took the request and sent nothing back
    Busy,         // the printer answered "busy" until the deadline
    Refused,      // the printer refused the request
    Garbled,      // what came back is no answer to this request (another family, another speed)
    CutShort,     // the answer stopped part-way
    Unusable,     // a whole answer that makes no sense (a wrong echo, no digits)
    Damaged,      // an answer spliced or garbled on the line: a link header inside its data, bytes
                  // behind its end, bytes its fields do not allow
    NotSet,       // the printer's clock has not been set
    NothingThere, // the reader found nothing: no card swiped, no barcode, no card in the field
    ReaderFailed, // the card reader behind the printer said the request failed
    Cancelled,    // the operator stopped the operation
    LeftWaiting,  // stopped at once in the middle of a command: the printer waits for the rest of it
    LineLost,     // the port went away
};

// Lower case, to follow a colon: "no answer", "the printer stayed busy".
std::string_view StepFailureText(StepFailure failure);

// A failure found out later replaces the one noted before, unless it says less. That nothing came
// back is what every more particular failure looks like from the far end of a receive, and that
// a step is not offered says least: a fallback that is not offered must not hide why the step it
// stood in for failed.
constexpr int Weight(StepFailure failure) {
    switch (failure) {
    case StepFailure::None:
        return 0;
    case StepFailure::NotOffered:
        return 1;
    case StepFailure::NoAnswer:
    case StepFailure::Unanswered:
        return 2;
    default:
        return 3;
    }
}
constexpr bool SaysMore(StepFailure later, StepFailure earlier) {
    return Weight(later) >= Weight(earlier);
}

} // namespace quillset
