#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillset {

// While a printer operation runs, the operator's input to the main window is dropped, never
// queued: a second click on "Set Settings" must not write the settings again once the first
// write is over, and a tab clicked meanwhile must not turn the page afterwards. The window still
// repaints, its timers tick, and the dialogs the operation opens (its progress, the swipe wait, a
// message box) take input as usual, being windows of their own.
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

    QWidget* window_;
    QPointer<QWidget> allowed_;
    bool active_ = false;
};

} // namespace quillset
