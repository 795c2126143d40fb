#include "ui/MessageBoxes.h"

#include "ui/FormStyle.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    box.setFont(FormFont());
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void ShowInformationBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

void ShowWarningBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Warning, QStringLiteral("Warning"), text);
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
    const QMessageBox::Icon icon =
        caption == QLatin1String("Confirm") ? QMessageBox::Question : QMessageBox::Information;
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    box.setFont(FormFont());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
