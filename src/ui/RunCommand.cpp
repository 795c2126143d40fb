#include "ui/RunCommand.h"

#include "ui/ErrorText.h"
#include "ui/MessageBoxes.h"

#include <QString>

#include <exception>

void RunCommand(QWidget* parent, const std::function<void()>& command,
                const std::function<void(const std::exception&)>& failed) {
    try {
        command();
    } catch (const std::exception& e) {
        if (failed)
            failed(e);
        ShowErrorBox(parent, ErrorText(e));
    }
}
