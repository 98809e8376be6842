#pragma once

#include <QObject>
#include <QString>

class QComboBox;

namespace quillset {

// The Com list, read again from the system each time the operator opens it, so that a USB
// adapter plugged in or a Bluetooth port bound after the window opened can be chosen; the port
// chosen stays chosen while it is there. A demonstration's port stays first.
class TPortList : public QObject {
public:
    TPortList(QComboBox* list, QString demoPort);

    // Fills the list anew; the selection stays on the same port, or on none when it is gone.
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* list_;
    QString demoPort_;
};

// The Com list's tip, in the port names of the platform (PortList_<platform>.cpp).
QString PortListHint();

} // namespace quillset
