#include "ui/RunCommand.h"

#include "base/EStowboxError.h"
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
        ShowFailure(parent, e);
    }
}

void ShowFailure(QWidget* parent, const std::exception& error) {
    // A cancel is what the user asked for: what it left is news, not an error.
    if (ErrorKindOf(error) == TErrorKind::ekCancelled)
        ShowInformationBox(parent, ErrorText(error));
    else
        ShowErrorBox(parent, ErrorText(error));
}
