#include "app/FeatureHelp.h"

namespace quillset {

namespace {
// The pop-up wraps its text at this width.
constexpr int HintWidthPx = 200;
} // namespace

TMyHint::TMyHint(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Hint"));
    setWordWrap(true);
    setMaximumWidth(HintWidthPx);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
}

} // namespace quillset
