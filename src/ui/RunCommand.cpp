#include "ui/RunCommand.h"

#include "ui/MessageBoxes.h"

#include <QString>

#include <exception>

void RunCommand(QWidget* parent, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(e.what()));
    }
}
