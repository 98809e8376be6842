#pragma once

#include <QLabel>
#include <QObject>
#include <functional>

namespace quillset {

// The small pop-up that explains a feature or an option next to its list and hides itself
// after a while.
class TMyHint : public QLabel {
public:
    explicit TMyHint(QWidget* parent);

    bool AutoHide = true;
    int HideDelayMs = 5000;

    // The size the text needs when wrapped at the pop-up's width.
    QSize TextSize(const QString& text) const;
};

// Shows the text over the middle of the list. Each pop-up starts a timer of its own, and any
// of them that fires hides whatever pop-up is showing then.
void ShowTimedHint(TMyHint& hint, QWidget& list, const QString& text);

// Passes the keys released in a widget on, so that the window can answer F1 on its lists.
class TKeyUpFilter : public QObject {
public:
    using KeyUp = std::function<void(int key)>;
    TKeyUpFilter(QObject* watched, KeyUp keyUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyUp keyUp_;
};

} // namespace quillset
