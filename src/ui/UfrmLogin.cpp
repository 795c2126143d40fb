/*
 * Builds the login dialog at fixed coordinates and fits it to the account's sign-in method. The
 * constructor creates and wires the controls, then loads the stored user name and shows either the
 * password row or the browser button. OK and Cancel just close the dialog with their result. A
 * browser sign-in puts its grant in FGrant before it accepts, and TakeGrant hands it out
 * afterwards. The configuration is held by reference and must outlive the dialog.
 */
#include "ui/UfrmLogin.h"

#include "oauth/TOAuthClient.h"
#include "settings/UConfig.h"
#include "ui/FormStyle.h"
#include "ui/MessageBoxes.h"
#include "ui/TBrowserWait.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int LoginHelpContext = 100;
}

TfrmLogin::TfrmLogin(const TConfig& config, QAction* optionsCommand, QWidget* parent)
    : QDialog(parent), FConfig(config), FOptionsCommand(optionsCommand) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(tr("Stowbox Login"));
    SetFixedForm(this, 294, 166);

    Label3 = new QLabel(tr("Please provide your IMAP or Google Account credentials:"), this);
    QFont bold = font();
    bold.setBold(true);
    Label3->setFont(bold);
    Label3->setWordWrap(true);
    Label3->setGeometry(16, 8, 270, 26);
    Label1 = new QLabel(tr("Username:"), this);
    Label1->move(32, 48);
    edtUsername = new QLineEdit(this);
    edtUsername->setGeometry(90, 48, 159, 21);
    Label2 = new QLabel(tr("Password:"), this);
    Label2->move(34, 80);
    edtPassword = new QLineEdit(this);
    edtPassword->setGeometry(90, 80, 159, 21);
    SetPasswordEcho(edtPassword);
    Button1 = new QPushButton(tr("OK"), this);
    Button1->setGeometry(16, 120, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(tr("Cancel"), this);
    Button2->setGeometry(107, 120, 75, 25);
    Button3 = new QPushButton(tr("&Options"), this);
    Button3->setGeometry(196, 120, 75, 25);
    for (QLabel* label : {Label1, Label2})
        label->adjustSize();
    btnBrowserSignIn = new QPushButton(tr("Sign in with the browser"), this);
    btnBrowserSignIn->setObjectName(QStringLiteral("btnBrowserSignIn"));
    // Shares the password field's place: 25 pixels high from 78 and 21 from 80 have the same
    // middle, so only one of the two may be visible.
    btnBrowserSignIn->setGeometry(90, 78, 159, 25);
    btnBrowserSignIn->hide();
    SetHelpContext(btnBrowserSignIn, LoginHelpContext);

    const char* names[] = {"Label1",      "Label2",  "Label3",  "edtUsername",
                           "edtPassword", "Button1", "Button2", "Button3"};
    QWidget* controls[] = {Label1, Label2, Label3, edtUsername, edtPassword, Button1, Button2, Button3};
    // Both arrays must keep the same order and length, and the count here must match them.
    for (int i = 0; i < 8; ++i) {
        controls[i]->setObjectName(QLatin1String(names[i]));
        SetHelpContext(controls[i], LoginHelpContext);
    }
    setTabOrder(edtUsername, edtPassword);
    setTabOrder(edtPassword, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    edtUsername->setFocus();

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TfrmLogin::Button3Click);
    connect(btnBrowserSignIn, &QPushButton::clicked, this, &TfrmLogin::BrowserSignInClick);
    // Comes last because it fills edtUsername and changes the visibility and tab order of controls
    // made above.
    FormCreate();
}

void TfrmLogin::FormCreate() {
    LoadUserName();
    ApplySignInMethod();
}

void TfrmLogin::ApplySignInMethod() {
    // Stays false when the setting cannot be read, which leaves the password row showing.
    bool oauth = false;
    try {
        oauth = FConfig.UsesOAuth();
    } catch (const std::exception&) {
        // A damaged setting shows at login, where its error names the file.
    }
    Label2->setVisible(!oauth);
    edtPassword->setVisible(!oauth);
    btnBrowserSignIn->setVisible(oauth);
    // The tab chain runs from the user name through the visible control to OK; with OAuth that is
    // edtUsername, btnBrowserSignIn, Button1.
    QWidget* secret = oauth ? static_cast<QWidget*>(btnBrowserSignIn) : edtPassword;
    setTabOrder(edtUsername, secret);
    setTabOrder(secret, Button1);
}

// RFC 8252: the authorization code flow in the system browser, answered on the loopback.
void TfrmLogin::BrowserSignInClick() {
    const QString userName = edtUsername->text().trimmed();
    if (userName.isEmpty()) {
        ShowErrorBox(this, tr("Type your user name (the mail address) first."));
        edtUsername->setFocus();
        return;
    }
    try {
        TBrowserWait wait(TOAuthClient::FromConfig(FConfig), userName, this);
        // No grant with an empty error text shows no message; the dialog stays open for another
        // try.
        FGrant = wait.Run();
        if (!FGrant && !wait.Error().isEmpty())
            ShowErrorBox(this, wait.Error());
    } catch (const std::exception& e) {
        ShowErrorBox(this, QString::fromUtf8(e.what()));
    }
    if (FGrant)
        accept();
}

bool TfrmLogin::event(QEvent* event) {
    // The base class handles the event first, so the focus set by FormActivate comes after Qt's
    // own handling.
    const bool handled = QDialog::event(event);
    // Offscreen and some window managers never activate a window; showing it counts as well.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        FormActivate();
    return handled;
}

// With a user name present, focus goes to the control still needed; otherwise it stays where it
// is. isHidden reports the explicit hide from ApplySignInMethod, whether or not the dialog itself
// is on screen yet.
void TfrmLogin::FormActivate() {
    if (!edtUsername->text().isEmpty())
        (edtPassword->isHidden() ? static_cast<QWidget*>(btnBrowserSignIn) : edtPassword)->setFocus();
}

void TfrmLogin::RunOptions() {
    // The options dialog opens over this one; whatever it returns, this dialog stays as it is.
    if (FOptionsCommand)
        FOptionsCommand->trigger();
    // The options may have changed the sign-in method, so the choice is made again.
    ApplySignInMethod();
}

void TfrmLogin::LoadUserName() {
    edtUsername->setText(FConfig.LoadUserName());
}

void TfrmLogin::SaveUserName() {
    FConfig.SaveUserName(edtUsername->text());
}
