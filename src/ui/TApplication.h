#pragma once

#include <QApplication>

// The GUI application. An error that escapes an event handler is shown in an error box instead
// of ending the program; the commands catch their own (RunCommand), this is the last resort.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
