#pragma once

#include <QFont>

class QLineEdit;
class QWidget;

// The windows' font: Tahoma 8 pt where it is installed, else the closest sans font there is.
QFont FormFont();

// Where the desktop names no icon theme (a bare X server, the offscreen platform), an installed
// common one, so file types still get their icons; a desktop's own theme is left alone.
void UseFallbackIconTheme();

// Gives a window the form font and a fixed client size (a dialog frame that does not resize).
void SetFixedForm(QWidget* form, int clientWidth, int clientHeight);

// A password field that shows each character as "*".
void SetPasswordEcho(QLineEdit* edit);

// Help context numbers as the help hook looks them up from the focused widget upwards.
void SetHelpContext(QWidget* widget, int context);
int HelpContext(const QWidget* widget);
