#pragma once

#include "driver/Outcome.h"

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
// shows it.
class TOperationProgress {
public:
    TOperationProgress(QWidget* window, const QString& operation);
    TOperationProgress(const TOperationProgress&) = delete;
    TOperationProgress& operator=(const TOperationProgress&) = delete;

    Outcome::Watch Watch();
    // What the operation is doing now, in the dialog's text.
    void Say(const QString& text);

    static constexpr int ShowAfterMs = 2000;

private:
    void Steps(std::size_t done, std::size_t expected);
    void Bytes(std::size_t done, std::size_t total);
    bool Cancelled();
    void ShowWhenDue();

    TCloseForwarder closeForwarder_;
    QProgressDialog dialog_;
    QElapsedTimer elapsed_;
};

} // namespace quillset
