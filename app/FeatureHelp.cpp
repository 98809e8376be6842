// F1 on the feature and option lists: the explanation of the selected item in a pop-up that
// hides itself.
#include "app/FeatureHelp.h"

#include "app/Mainform.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <span>

namespace quillset {

namespace {
// The pop-up wraps its text at this width.
constexpr int HintWidthPx = 200;

// The text of the list's selected item, none without a selection or a text for it.
QString SelectedHelp(const QListWidget& list, std::span<const char* const> texts) {
    const int row = list.currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= texts.size())
        return {};
    return TMainF::tr(texts[static_cast<std::size_t>(row)]);
}
} // namespace

TMyHint::TMyHint(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Hint"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setMaximumWidth(HintWidthPx);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
}

QSize TMyHint::TextSize(const QString& text) const {
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, HintWidthPx, 0), Qt::TextWordWrap, text);
    return needed.size().boundedTo(QSize(HintWidthPx, needed.height()));
}

void ShowTimedHint(TMyHint& hint, QWidget& list, const QString& text) {
    // A CR LF inside a text is one line break.
    const QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    hint.setParent(&list, hint.windowFlags());
    const QSize size = hint.TextSize(shown);
    const QPoint origin = list.mapToGlobal(QPoint(0, 0));
    const QRect place(origin + QPoint((list.width() - size.width()) / 2, list.height() / 2), size);
    hint.setText(shown);
    hint.setGeometry(place);
    hint.show();
    if (!hint.AutoHide)
        return;
    auto* timer = new QTimer(&hint);
    timer->setObjectName(QStringLiteral("HideTimer"));
    timer->setSingleShot(true);
    timer->setInterval(hint.HideDelayMs);
    QObject::connect(timer, &QTimer::timeout, &hint, [&hint, timer] {
        hint.hide();
        timer->deleteLater();
    });
    timer->start();
}

TKeyUpFilter::TKeyUpFilter(QObject* watched, KeyUp keyUp) : QObject(watched), keyUp_(std::move(keyUp)) {
    watched->installEventFilter(this);
}

bool TKeyUpFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease)
        keyUp_(static_cast<QKeyEvent*>(event)->key());
    return QObject::eventFilter(watched, event);
}

void TMainF::ExplainSelectedItem(QListWidget* list, int key, std::span<const char* const> texts) {
    if (key != Qt::Key_F1 || !hint_ || Busy())
        return;
    if (const QString text = SelectedHelp(*list, texts); !text.isEmpty())
        ShowTimedHint(*hint_, *list, text);
}

} // namespace quillset
