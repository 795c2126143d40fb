/*
 * Copies the stored texts and logo into a new dialog on each Execute, so changed properties show
 * the next time it opens.
 */
#include "ui/UfwkAboutBox.h"

#include "ui/FileVersion.h"
#include "ui/UfrmFWKAboutBox.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

TfwkAboutBox::TfwkAboutBox(QObject* owner) : QObject(owner) {}

TfwkAboutBox::~TfwkAboutBox() = default;

void TfwkAboutBox::Execute() {
    // Null when the owner is not a widget; the dialog then has no parent.
    auto* ownerWidget = qobject_cast<QWidget*>(parent());
    const auto dialog = std::make_unique<TfrmFWKAboutBox>(ownerWidget);
    dialog->lblProductName->setText(FProductName);
    dialog->lblVersion->setText(FAutoVersion ? ReadOwnFileVersion(QCoreApplication::applicationFilePath())
                                             : FProductVersion);
    dialog->imgLogo->setPixmap(FLogoImage);
    dialog->lblCopyright->setText(FCopyright);
    if (FGeneralMessageCentered)
        dialog->lblGeneralString->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QString text;
    // Each line gets a break, the last included: "a" and "b" become "a\r\nb\r\n".
    for (const QString& line : FGeneralMessage)
        text += line + QStringLiteral("\r\n");
    dialog->lblGeneralString->setText(text);
    dialog->exec();
}
