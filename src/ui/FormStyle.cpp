/*
 * Sets the common look of the windows: font, fixed size, password echo and a fallback icon theme,
 * plus a help context number kept on widgets. SetFixedForm takes its font from FormFont, which
 * chooses and fits it at the first call and returns the same font from then on. SetHelpContext and
 * HelpContext share one dynamic property.
 */
#include "ui/FormStyle.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

namespace {
constexpr char HelpContextProperty[] = "HelpContext";
}

QFont FormFont() {
    static const QFont font = [] {
        const QStringList installed = QFontDatabase::families();
        // Tahoma itself is returned at once, so the loop below does not shrink it.
        if (installed.contains(QStringLiteral("Tahoma"))) {
            QFont tahoma(QStringLiteral("Tahoma"));
            tahoma.setPointSize(8);
            return tahoma;
        }
        QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        // The first installed name wins; with none, the system's general font stays.
        for (const char* name :
             {"DejaVu Sans Condensed", "Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans"}) {
            if (installed.contains(QLatin1String(name))) {
                family = QString::fromLatin1(name);
                break;
            }
        }
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        font.setPointSize(8);
        // The dialogs place their controls for Tahoma 8 pt, whose letters average about 5.6 pixels;
        // a wider font is taken a pixel smaller until its text fits those places.
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        constexpr double tahomaAverage = 5.6;
        // Starts from the pixel size the font really gets and stops at 8 even if the text is still
        // too wide. For example, an average of 6.2 at 11 pixels is too wide, 10 gives about 5.64,
        // and 9 gives about 5.07, which fits.
        for (int pixels = QFontInfo(font).pixelSize(); pixels > 8; --pixels) {
            if (QFontMetricsF(font).horizontalAdvance(letters) / letters.size() <= tahomaAverage)
                break;
            font.setPixelSize(pixels - 1);
        }
        return font;
    }();
    return font;
}

void SetFixedForm(QWidget* form, int clientWidth, int clientHeight) {
    form->setFont(FormFont());
    form->setFixedSize(clientWidth, clientHeight);
    form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

void SetPasswordEcho(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void SetHelpContext(QWidget* widget, int context) {
    widget->setProperty(HelpContextProperty, context);
}

int HelpContext(const QWidget* widget) {
    return widget->property(HelpContextProperty).toInt();
}

void UseFallbackIconTheme() {
    const QString current = QIcon::themeName();
    // hicolor is the last fallback of the icon theme standard, so it counts as no theme here.
    if (!current.isEmpty() && current != u"hicolor")
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir))
            paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    // Themes are the outer loop, so Adwaita in the last directory still wins over breeze in the
    // first. With neither found, the theme name stays as it was.
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
        for (const QString& dir : paths) {
            if (QFile::exists(dir + u'/' + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}
