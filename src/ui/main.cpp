// The program entry: the main window, its start-up, and the message loop until it closes.
#include "ui/FormStyle.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/TApplication.h"
#include "ui/TImageLists.h"
#include "ui/TProgressDisplay.h"
#include "ui/Translations.h"

#include <QFile>
#include <QLocale>

namespace {

// The application icon from the build's rendered sizes; the drawn logo where they are missing.
QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/stowbox-%1.png").arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon.isNull() ? QIcon(TImageLists::Logo()) : icon;
}

} // namespace

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Stowbox"));
    InstallTranslations(app, QLocale());
    app.setWindowIcon(ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("stowbox"));
    QApplication::setFont(FormFont());
    UseFallbackIconTheme();
    TForm6 form;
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
