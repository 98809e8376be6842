#include "app/Application.h"

#include "app/MessageBox.h"

#include <cstdlib>
#include <exception>

namespace quillset {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name only: a display name would be appended to the window's fixed caption.
    setApplicationName(QStringLiteral("Quillset"));
    setApplicationVersion(QStringLiteral(QUILLSET_VERSION));
    setWindowIcon(ProgramIcon());
    setDesktopFileName(QStringLiteral("com.tarvic.Quillset"));
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillset-%1.png").arg(size), QSize(size, size));
    return icon;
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
