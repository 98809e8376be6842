#pragma once

#include <QApplication>
#include <QIcon>

namespace quillset {

// The application object. An exception that escapes an event handler is shown in a message
// box (one of a type without a message shows an empty one) and ends the program.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's icon, in every size the packages install.
QIcon ProgramIcon();

// Shows the message of an exception that ended the program's work.
void ShowUnhandledException(const QString& message);

} // namespace quillset
