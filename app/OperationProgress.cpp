#include "app/OperationProgress.h"

#include "app/Mainform.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <limits>

namespace quillset {

namespace {

int Clamped(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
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
    elapsed_.start();
}

Outcome::Watch TOperationProgress::Watch() {
    return {[this](std::size_t done, std::size_t expected) { Steps(done, expected); },
            [this](std::size_t done, std::size_t total) { Bytes(done, total); },
            [this] { return Cancelled(); }};
}

void TOperationProgress::Say(const QString& text) {
    dialog_.setLabelText(text);
    ShowWhenDue();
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
    ShowWhenDue();
}

// Its Cancel is the operator's input, which the waits of the operation hold back: it is taken
// here, while the dialog stands in front of the window.
bool TOperationProgress::Cancelled() {
    ShowWhenDue();
    if (dialog_.isVisible())
        QCoreApplication::processEvents();
    return dialog_.wasCanceled();
}

void TOperationProgress::ShowWhenDue() {
    if (!dialog_.isVisible() && elapsed_.elapsed() >= ShowAfterMs)
        dialog_.show();
}

} // namespace quillset
