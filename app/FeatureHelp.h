#pragma once

#include <QLabel>

namespace quillset {

// The small pop-up that explains a feature or an option next to its list and hides itself
// after a while.
class TMyHint : public QLabel {
public:
    explicit TMyHint(QWidget* parent);

    bool AutoHide = true;
    int HideDelayMs = 5000;
};

} // namespace quillset
