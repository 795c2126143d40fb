#pragma once

#include <QString>

class QWidget;

// The standard message boxes: the caption names the kind, the buttons are "OK" or "&Yes" and "&No".
void ShowErrorBox(QWidget* parent, const QString& text);
void ShowInformationBox(QWidget* parent, const QString& text);
void ShowWarningBox(QWidget* parent, const QString& text);
// true for Yes; No, Esc and closing the box answer no. caption is "Confirm" or "Information".
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);
