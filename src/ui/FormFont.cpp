/*
 * Gives windows a common small sans font and a fixed size, and keeps a help context number on a
 * widget as a dynamic property.
 */
#include "FormFont.h"

#include <QFontDatabase>
#include <QVariant>
#include <QWidget>

namespace {
constexpr char HelpContextProperty[] = "HelpContext";
}

QFont FormFont() {
    // Looked up once, at the first call, which needs the application object to exist; later calls
    // only build a QFont from the kept name.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // Tahoma's nearest relatives first: the same humanist, narrow-spaced sans design.
        for (const char* name : {"Tahoma", "Verdana", "DejaVu Sans", "Liberation Sans", "Noto Sans"}) {
            if (installed.contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void SetFixedForm(QWidget* form, int clientWidth, int clientHeight) {
    form->setFont(FormFont());
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

void SetHelpContext(QWidget* widget, int context) {
    widget->setProperty(HelpContextProperty, context);
}

// A widget without the property gives 0.
int HelpContext(const QWidget* widget) {
    return widget->property(HelpContextProperty).toInt();
}
