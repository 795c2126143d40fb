#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

// The standard message boxes: the caption names the kind, the buttons are "OK" or "&Yes" and "&No".
void ShowErrorBox(QWidget* parent, const QString& text);
void ShowInformationBox(QWidget* parent, const QString& text);
void ShowWarningBox(QWidget* parent, const QString& text);
// Shows box as every box of the window looks (its font, the text as plain text) until a button
// is chosen: byDefault for Enter, onEscape for Esc and the close button.
void ExecBox(QMessageBox& box, QPushButton* byDefault, QPushButton* onEscape);

// The captions of a question: "Confirm" for one that acts, "Information" for one that offers.
QString ConfirmCaption();
QString InformationCaption();
// A question before something that cannot be undone: a button named for the action and
// "Cancel", where Cancel, Enter, Esc and closing the box keep everything. true for the action.
bool AskToAct(QWidget* parent, const QString& text, const QString& action);
// A question before something is deleted: "&Delete" and "Cancel", where Cancel, Enter, Esc and
// closing the box keep everything. true for Delete.
bool AskToDelete(QWidget* parent, const QString& text);
// true for Yes; No, Esc and closing the box answer no. A ConfirmCaption() question shows the
// question icon.
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);
