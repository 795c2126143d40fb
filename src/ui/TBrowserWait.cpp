/*
 * Shows a small modal window while a TBrowserSignIn object does the sign-in, and keeps the
 * outcome. Run starts the sign-in and then blocks in exec(); the Granted and Failed handlers store
 * the grant or the message and close the dialog. The Cancel button speaks to the sign-in and does
 * not close the dialog itself.
 */
#include "ui/TBrowserWait.h"

#include "oauth/TBrowserSignIn.h"
#include "ui/FormStyle.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

TBrowserWait::TBrowserWait(const TOAuthClient& client, const QString& userName, QWidget* parent)
    : QDialog(parent), FSignIn(new TBrowserSignIn(client, userName, this)) {
    setObjectName(QStringLiteral("frmBrowserWait"));
    setWindowTitle(tr("Sign in with the browser"));
    SetFixedForm(this, 320, 110);
    lblWait = new QLabel(tr("Finish the sign-in in your browser; Stowbox waits for its answer."), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setWordWrap(true);
    lblWait->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblWait->setGeometry(16, 12, 288, 50);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(122, 72, 75, 25);

    connect(btnCancel, &QPushButton::clicked, FSignIn, &TBrowserSignIn::Cancel);
    connect(FSignIn, &TBrowserSignIn::OpenBrowser, this, [this](const QUrl& url) {
        // Without a browser to start, the address is shown to be opened by hand.
        if (!QDesktopServices::openUrl(url))
            lblWait->setText(tr("Open this address in a browser on this computer:\n") +
                             url.toString(QUrl::FullyEncoded));
    });
    connect(FSignIn, &TBrowserSignIn::Granted, this, [this](const TOAuthGrant& grant) {
        FGrant = grant;
        accept();
    });
    connect(FSignIn, &TBrowserSignIn::Failed, this, [this](const QString& message, TErrorKind kind) {
        if (kind != TErrorKind::ekCancelled)
            FError = message;
        reject();
    });
}

TBrowserWait::~TBrowserWait() = default;

std::optional<TOAuthGrant> TBrowserWait::Run() {
    FSignIn->Start();
    // Start may already have reported through the signals before the dialog is up. Its accept() or
    // reject() then had no exec() to end, and opening the dialog now would wait for an answer that
    // has already come.
    if (!FGrant && FError.isEmpty())
        exec();
    return FGrant;
}
