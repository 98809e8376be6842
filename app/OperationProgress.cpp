#include "app/OperationProgress.h"

#include "app/Mainform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <limits>

namespace quillset {

namespace {

int Clamped(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

constexpr int LabelWidth = 360;

int SecondsUp(Millis ms) {
    return static_cast<int>((ms + 999) / 1000);
}

} // namespace

bool TCloseForwarder::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::Close || !window_)
        return false;
    event->ignore();
    window_->close();
    return true;
}

TOperationProgress::TOperationProgress(QWidget* window, const QString& operation)
    : closeForwarder_(window), dialog_(operation + TMainF::tr("..."), TMainF::tr("Cancel"), 0, 0, window) {
    dialog_.setObjectName(QStringLiteral("OperationProgress"));
    // A text that says what a cancel leaves takes more than a line.
    auto* label = new QLabel(&dialog_);
    label->setWordWrap(true);
    label->setMinimumWidth(LabelWidth);
    dialog_.setLabel(label);
    dialog_.setLabelText(operation + TMainF::tr("..."));
    dialog_.setWindowTitle(operation);
    // Not modal: a modal dialog would keep the window manager's close from the window. The
    // window's own input is dropped meanwhile (app/InputBlocker.h).
    dialog_.setWindowModality(Qt::NonModal);
    // Its own close (the title bar's X, Alt+F4) is the window's: the operation goes on to its end,
    // and the window closes then.
    dialog_.installEventFilter(&closeForwarder_);
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    // Shown by ShowWhenDue, so that a quick operation never flashes it.
    dialog_.setMinimumDuration(std::numeric_limits<int>::max());
    // Each press counts: the dialog hides itself on the first, and shows again for a second only
    // while a transfer finishes.
    QObject::connect(&dialog_, &QProgressDialog::canceled, [this] { ++cancels_; });
    elapsed_.start();
}

Outcome::Watch TOperationProgress::Watch() {
    return {[this](std::size_t done, std::size_t expected) { Steps(done, expected); },
            [this](std::size_t done, std::size_t total) { Bytes(done, total); },
            [this] { return Cancelled(); }, [this](Millis msLeft) { Finishing(msLeft); }};
}

void TOperationProgress::Say(const QString& text) {
    dialog_.setLabelText(text);
    ShowWhenDue();
}

void TOperationProgress::Cancel() {
    ++cancels_;
    dialog_.cancel();
}

// With no count of the steps known beforehand the bar only shows that work goes on. Its end is
// the operation's: what follows the last counted step (a read-back) keeps it short of full.
void TOperationProgress::Steps(std::size_t done, std::size_t expected) {
    dialog_.setMaximum(expected == 0 ? 0 : Clamped(expected + 1));
    dialog_.setValue(expected == 0 ? 0 : Clamped(std::min(done, expected)));
    ShowWhenDue();
}

void TOperationProgress::Bytes(std::size_t done, std::size_t total) {
    dialog_.setMaximum(Clamped(total));
    dialog_.setValue(Clamped(std::min(done, total)));
    if (finishedBy_ != 0)
        SayFinishing();
    ShowWhenDue();
}

void TOperationProgress::Finishing(Millis msLeft) {
    finishedBy_ = NowMs() + msLeft;
    SayFinishing();
    dialog_.show();
}

void TOperationProgress::SayFinishing() {
    dialog_.setLabelText(TMainF::tr("Cancelling: finishing the picture with blank rows so the printer stays "
                                    "usable (%1 s left); Cancel again to stop now and leave the printer "
                                    "waiting for its bitmap (switch it off and on)")
                             .arg(SecondsUp(MsLeft(finishedBy_))));
}

// Its Cancel is the operator's input, which the waits of the operation hold back: it is taken
// here, while the dialog stands in front of the window.
bool TOperationProgress::Cancelled() {
    ShowWhenDue();
    if (dialog_.isVisible())
        QCoreApplication::processEvents();
    // The dialog's own cancel(), called without its button, tells no one.
    if (cancels_ == 0 && dialog_.wasCanceled())
        cancels_ = 1;
    return cancels_ > 0;
}

void TOperationProgress::ShowWhenDue() {
    if (!dialog_.isVisible() && cancels_ == 0 && elapsed_.elapsed() >= ShowAfterMs)
        dialog_.show();
}

} // namespace quillset
