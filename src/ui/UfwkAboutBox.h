#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>

// Keeps the texts and the logo of the about box and builds the dialog each time it is shown.
class TfwkAboutBox : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool GeneralMessageCentered READ GeneralMessageCentered WRITE SetGeneralMessageCentered)
    Q_PROPERTY(QString Copyright READ Copyright WRITE SetCopyright)
    Q_PROPERTY(QPixmap LogoImage READ LogoImage WRITE SetLogoImage)
    Q_PROPERTY(QString ProductName READ ProductName WRITE SetProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion WRITE SetProductVersion)
    Q_PROPERTY(bool AutoVersion READ AutoVersion WRITE SetAutoVersion)
    Q_PROPERTY(QStringList GeneralMessage READ GeneralMessage WRITE SetGeneralMessage)

public:
    // The owner releases the component; the dialog is centred on the owner's window.
    explicit TfwkAboutBox(QObject* owner);
    ~TfwkAboutBox() override;

    bool GeneralMessageCentered() const { return FGeneralMessageCentered; }
    void SetGeneralMessageCentered(bool value) { FGeneralMessageCentered = value; }
    QString Copyright() const { return FCopyright; }
    void SetCopyright(const QString& value) { FCopyright = value; }
    QPixmap LogoImage() const { return FLogoImage; }
    void SetLogoImage(const QPixmap& value) { FLogoImage = value; }
    QString ProductName() const { return FProductName; }
    void SetProductName(const QString& value) { FProductName = value; }
    QString ProductVersion() const { return FProductVersion; }
    void SetProductVersion(const QString& value) { FProductVersion = value; }
    bool AutoVersion() const { return FAutoVersion; }
    void SetAutoVersion(bool value) { FAutoVersion = value; }
    QStringList GeneralMessage() const { return FGeneralMessage; }
    void SetGeneralMessage(const QStringList& value) { FGeneralMessage = value; }

    // Shows the dialog modally and returns when it is closed.
    void Execute();

private:
    QString FProductVersion;
    QString FProductName;
    bool FAutoVersion = false;
    QStringList FGeneralMessage;
    QPixmap FLogoImage;
    QString FCopyright;
    bool FGeneralMessageCentered = false;
};
