/*
 * Keeps a combo box of serial ports current by reading the ports again just before the box opens.
 * The event filter that the constructor installs spots the opening click or key and calls Refresh.
 * It then lets the event go on to the box, which opens with the new entries.
 */
#include "app/PortList.h"

#include "link/Enumerate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quillset {

namespace {

// The keys with which a combo box opens its list.
bool OpensTheList(const QKeyEvent& key) {
    const bool alt = key.modifiers() & Qt::AltModifier;
    return key.key() == Qt::Key_F4 || key.key() == Qt::Key_Space ||
           (alt && (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up));
}

} // namespace

// The box is also the parent and deletes this object, so list_ stays valid while the filter lives.
TPortList::TPortList(QComboBox* list, QString demoPort)
    : QObject(list), list_(list), demoPort_(std::move(demoPort)) {
    list_->installEventFilter(this);
}

void TPortList::Refresh() {
    const QString chosen = list_->currentIndex() >= 0 ? list_->currentText() : QString();
    QStringList ports;
    if (!demoPort_.isEmpty())
        ports << demoPort_;
    for (const std::string& port : ListSerialPorts())
        ports << QString::fromStdString(port);
    list_->clear();
    list_->addItems(ports);
    // findText gives -1 for a port no longer listed, which leaves nothing chosen.
    list_->setCurrentIndex(chosen.isEmpty() ? -1 : list_->findText(chosen));
}

bool TPortList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && list_->isEnabled()) {
        const bool opening =
            (event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
            (event->type() == QEvent::KeyPress && OpensTheList(*static_cast<QKeyEvent*>(event)));
        if (opening)
            Refresh();
    }
    return false;
}

} // namespace quillset
