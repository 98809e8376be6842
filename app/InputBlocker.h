#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillset {

// While a printer operation runs, the operator's input to the main window and to the windows it
// keeps beside it is dropped, never queued: a second click on "Set Settings" must not write the
// settings again once the first write is over, and a tab clicked meanwhile must not turn the page
// afterwards. The window still repaints, its timers tick, the window manager's close reaches it,
// and the dialogs the operation opens (its progress, the swipe wait, a message box) take input as
// usual, being windows of their own.
class TInputBlocker : public QObject {
public:
    explicit TInputBlocker(QWidget* window);

    // Installs the filter on the application and shows the busy cursor; Stop undoes both.
    void Start();
    void Stop();
    // A control of the window that stays usable during the operation, such as the button that
    // stops it; null takes the exception back.
    void Allow(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InWindow(QObject* watched) const;
    bool Blocked(const QWidget* window) const;

    QWidget* window_;
    QPointer<QWidget> allowed_;
    bool active_ = false;
};

} // namespace quillset
