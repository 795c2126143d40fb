// The program entry: the main window, its start-up, and the message loop until it closes.
#include "FormStyle.h"
#include "MainForm.h"
#include "MessageBoxes.h"
#include "TApplication.h"
#include "TImageLists.h"
#include "TProgressDisplay.h"

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Stowbox"));
    app.setWindowIcon(QIcon(TImageLists::Logo()));
    QApplication::setFont(FormFont());
    TForm6 form;
    Form6 = &form;
    try {
        form.FormCreate();
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, QString::fromUtf8(e.what()));
        // Before the login has succeeded the window has nothing to work with.
        if (!form.Progress().Bound())
            return 1;
    }
    form.show();
    return app.exec();
}
