#include "app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace quillset {

namespace {
MessageInterceptor& CurrentInterceptor() {
    // Built empty on the first call, so it is usable even during static initialisation.
    static MessageInterceptor interceptor;
    return interceptor;
}
} // namespace

void ShowMessage(QWidget* parent, const QString& text, MessageKind kind) {
    if (const MessageInterceptor& interceptor = CurrentInterceptor()) {
        interceptor(text, kind);
        return;
    }
    const QString title = QApplication::applicationName();
    if (kind == MessageKind::About)
        QMessageBox::about(parent, QApplication::translate("quillset::TMainF", "About %1").arg(title), text);
    else if (kind == MessageKind::Error)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

MessageInterceptor SetMessageInterceptor(MessageInterceptor interceptor) {
    // Writes through the returned reference, so the next ShowMessage sees the change.
    return std::exchange(CurrentInterceptor(), std::move(interceptor));
}

} // namespace quillset
