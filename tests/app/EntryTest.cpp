// The application object: an exception that escapes an event handler is shown and ends the
// program instead of tearing through Qt.
#include "WindowFixture.h"
#include "app/Application.h"

#include <QTimer>
#include <stdexcept>

class EntryTest : public QObject {
    Q_OBJECT

private slots:
    void escapedExceptionIsShownAndEndsTheProgram_data() {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("shown");
        QTest::newRow("standard exception") << true << "The printer caught fire";
        QTest::newRow("exception of another type") << false << "";
    }
    void escapedExceptionIsShownAndEndsTheProgram() {
        QFETCH(bool, standard);
        QFETCH(QString, shown);
        const MessageLog log;
        QTimer::singleShot(0, [standard] {
            if (standard)
                throw std::runtime_error("The printer caught fire");
            throw 42;
        });
        QCOMPARE(QCoreApplication::exec(), EXIT_FAILURE);
        QCOMPARE(log.messages, QStringList{shown});
    }

    // Qt would append a display name to the fixed caption of the window.
    void applicationIsNamedWithoutADisplayName() {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Quillset"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quillset"));
    }
};

int main(int argc, char** argv) {
    quillset::TApplication application(argc, argv);
    EntryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EntryTest.moc"
