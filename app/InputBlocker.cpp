#include "app/InputBlocker.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

namespace quillset {

namespace {

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

TInputBlocker::TInputBlocker(QWidget* window) : QObject(window), window_(window) {}

void TInputBlocker::Start() {
    if (std::exchange(active_, true))
        return;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

void TInputBlocker::Stop() {
    if (!std::exchange(active_, false))
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

void TInputBlocker::Allow(QWidget* control) {
    allowed_ = control;
}

bool TInputBlocker::eventFilter(QObject* watched, QEvent* event) {
    // The exception covers the children of the allowed control too. A deleted control makes the
    // QPointer null, which ends the exception.
    if (allowed_ && (watched == allowed_ || allowed_->isAncestorOf(qobject_cast<QWidget*>(watched))))
        return false;
    return IsOperatorInput(event->type()) && InWindow(watched);
}

// A widget of the main window or of a window it keeps beside it (the traffic view, the paper),
// or an action or shortcut that belongs to one: a click there could open a dialog of its own in
// the middle of the exchange. A dialog is a window of its own.
bool TInputBlocker::InWindow(QObject* watched) const {
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return Blocked(widget->window());
    if (qobject_cast<QAction*>(watched) || qobject_cast<QShortcut*>(watched)) {
        for (QObject* owner = watched->parent(); owner; owner = owner->parent())
            if (auto* widget = qobject_cast<QWidget*>(owner))
                return Blocked(widget->window());
    }
    return false;
}

bool TInputBlocker::Blocked(const QWidget* window) const {
    if (qobject_cast<const QDialog*>(window))
        return false;
    for (const QWidget* owner = window; owner; owner = owner->parentWidget())
        if (owner == window_)
            return true;
    return false;
}

} // namespace quillset
