/*
 * Builds the window's modal message boxes and turns the button pressed into an answer. A box gets
 * its own translated buttons first and then goes to ExecBox, which sets the shared look and blocks
 * until it is closed. The questions compare clickedButton() with the button they added, so the
 * result code of exec() plays no part.
 */
#include "ui/MessageBoxes.h"

#include "ui/FormStyle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

void ExecBox(QMessageBox& box, QPushButton* byDefault, QPushButton* onEscape) {
    box.setFont(FormFont());
    // Left to itself Qt guesses the format, and a folder name that looks like HTML would be
    // rendered instead of shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(byDefault);
    box.setEscapeButton(onEscape);
    box.exec();
}

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    QPushButton* ok =
        box.addButton(QCoreApplication::translate("MessageBoxes", "OK"), QMessageBox::AcceptRole);
    ExecBox(box, ok, ok);
}

} // namespace

QString ConfirmCaption() {
    return QCoreApplication::translate("MessageBoxes", "Confirm");
}

QString InformationCaption() {
    return QCoreApplication::translate("MessageBoxes", "Information");
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, QCoreApplication::translate("MessageBoxes", "Error"), text);
}

void ShowInformationBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Information, InformationCaption(), text);
}

void ShowWarningBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Warning, QCoreApplication::translate("MessageBoxes", "Warning"), text);
}

bool AskToAct(QWidget* parent, const QString& text, const QString& action) {
    QMessageBox box(QMessageBox::Question, ConfirmCaption(), text, QMessageBox::NoButton, parent);
    QPushButton* act = box.addButton(action, QMessageBox::DestructiveRole);
    QPushButton* keep =
        box.addButton(QCoreApplication::translate("MessageBoxes", "Cancel"), QMessageBox::RejectRole);
    ExecBox(box, keep, keep);
    // The action's button is neither the default nor the escape button, so true takes a deliberate
    // press of it.
    return box.clickedButton() == act;
}

bool AskToDelete(QWidget* parent, const QString& text) {
    return AskToAct(parent, text, QCoreApplication::translate("MessageBoxes", "&Delete"));
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
    // The icon hangs on the translated caption text, so a caller has to pass ConfirmCaption()
    // itself to get the question mark.
    const QMessageBox::Icon icon =
        caption == ConfirmCaption() ? QMessageBox::Question : QMessageBox::Information;
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    QPushButton* yes =
        box.addButton(QCoreApplication::translate("MessageBoxes", "&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("MessageBoxes", "&No"), QMessageBox::NoRole);
    // Unlike in AskToAct, Enter agrees here: Yes is the default button.
    ExecBox(box, yes, no);
    return box.clickedButton() == yes;
}
