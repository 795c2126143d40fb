/*
 * Wraps Qt's event delivery so that a std::exception leaving a handler is shown over the active
 * window and the event counts as unhandled.
 */
#include "ui/TApplication.h"

#include "ui/RunCommand.h"

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowFailure(activeWindow(), e);
    }
    return false;
}
