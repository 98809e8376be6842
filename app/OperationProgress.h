#pragma once

#include "driver/Outcome.h"
#include "link/Clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

namespace quillset {

// Takes a dialog's close for a close of the window.
class TCloseForwarder : public QObject {
public:
    explicit TCloseForwarder(QWidget* window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

// The progress of one printer operation, in a dialog that appears once the operation has taken
// about two seconds: its steps as they are done, the bytes of a long transfer as they go, and a
// Cancel that stops the operation at the next step or frame. An operation that ends sooner never
// shows it. A transfer that must finish before it can stop (a logo's bitmap, completed with blank
// rows) says so at once with the seconds it takes, and a second Cancel then stops it at once.
class TOperationProgress {
public:
    TOperationProgress(QWidget* window, const QString& operation);
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    Outcome::Watch Watch();
    // What the operation is doing now, in the dialog's text.
    void Say(const QString& text);
    // The operator's Cancel, taken here while the dialog stands in front of the window.
    bool Cancelled();
    // A second Cancel, given while a transfer finishes: the port is to stop at once.
    bool StopNow() const { return cancels_ >= 2; }
    // As a press of the dialog's Cancel, for a request that comes from elsewhere.
    void Cancel();

    static constexpr int ShowAfterMs = 2000;

private:
    void Steps(std::size_t done, std::size_t expected);
    void Bytes(std::size_t done, std::size_t total);
    void Finishing(Millis msLeft);
    void SayFinishing();
    void ShowWhenDue();

    TCloseForwarder closeForwarder_;
    QProgressDialog dialog_;
    QElapsedTimer elapsed_;
    int cancels_ = 0;
    // When the blank rest of a cancelled transfer is due to be through; 0 while none is.
    Millis finishedBy_ = 0;
};

} // namespace quillset
