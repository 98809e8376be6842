#include "app/Application.h"

#include "app/MessageBox.h"

#include <cstdlib>
#include <exception>

namespace quillset {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name only: a display name would be appended to the window's fixed caption.
    setApplicationName(QStringLiteral("Quillset"));
    setApplicationVersion(QStringLiteral(QUILLSET_VERSION));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowUnhandledException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUnhandledException(QString());
    }
    exit(EXIT_FAILURE);
    return false;
}

void ShowUnhandledException(const QString& message) {
    ShowMessage(nullptr, message, MessageKind::Error);
}

} // namespace quillset
