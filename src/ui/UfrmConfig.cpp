#include "ui/UfrmConfig.h"

#include "settings/EConfigError.h"
#include "settings/UConfig.h"
#include "storage/mime/VisibleText.h"
#include "ui/FormStyle.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int OptionsHelpContext = 190;

constexpr char UploadMethodNote[] = QT_TRANSLATE_NOOP(
    "TfrmConfig", "Choose IMAP APPEND when the server limits sending, or for many small files.");
constexpr char UploadMethodHelp[] = QT_TRANSLATE_NOOP(
    "TfrmConfig",
    "Mail (SMTP) sends each file to the account and files it from Inbox. IMAP APPEND writes it straight "
    "into its folder: no SMTP server, nothing passes through Inbox, and small files go several at a time.");

constexpr char PassphraseNote[] = QT_TRANSLATE_NOOP(
    "TfrmConfig", "Files cannot be recovered without the pass phrase they were stored with. "
                  "Leave both fields empty to keep the current one.");

QLabel* Label(const char* name, const QString& text, QWidget* parent, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* Edit(const char* name, QWidget* parent, int left, int top, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QCheckBox* CheckBox(const char* name, const QString& text, QWidget* parent, int left, int top, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, top, width, 17);
    return box;
}

// A port as a signed 32-bit number; no range check, as the settings store takes any.
int PortNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConfigError(
            QCoreApplication::translate("TfrmConfig", "'%1' is not a valid integer value").arg(text),
            TErrorKind::ekFormat);
    return value;
}

// Bytes per message; empty means 0, no limit of our own.
int MessageSizeNumber(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        throw EConfigError(QCoreApplication::translate(
                               "TfrmConfig", "'%1' is not a number of bytes (0 for the server's limit)")
                               .arg(text),
                           TErrorKind::ekFormat);
    return value;
}

} // namespace

TfrmConfig::TfrmConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(tr("Stowbox Configuration"));
    SetFixedForm(this, 327, 792);

    Label1 = Label("Label1", tr("IMAP4 Server:"), this, 35, 16);
    edtImapServer = Edit("edtImapServer", this, 112, 16, 185);
    Label2 = Label("Label2", tr("IMAP4 Port:"), this, 47, 45);
    edtImapPort = Edit("edtImapPort", this, 112, 40, 65);
    chkImapSSL = CheckBox("chkImapSSL", tr("Connect to IMAP4 server via SSL"), this, 112, 67, 193);
    Label4 = Label("Label4", tr("SMTP Server:"), this, 40, 101);
    edtSMTPServer = Edit("edtSMTPServer", this, 112, 101, 177);
    Label5 = Label("Label5", tr("SMTP Port:"), this, 52, 128);
    edtSMTPPort = Edit("edtSMTPPort", this, 112, 128, 65);
    chkSMTPTLS = CheckBox("chkSMTPTLS", tr("Use TLS for the SMTP Connection"), this, 52, 155, 193);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(38, 186, 251, 110);
    chkSMTPReuseCredentials = CheckBox("chkSMTPReuseCredentials", tr("Use same credentials from main login"),
                                       GroupBox1, 43, 23, 193);
    lblSMTPUser = Label("lblSMTPUser", tr("SMTP User:"), GroupBox1, 43, 45);
    edtSMTPUser = Edit("edtSMTPUser", GroupBox1, 104, 45, 121);
    lblSMTPPassword = Label("lblSMTPPassword", tr("SMTP Password:"), GroupBox1, 19, 72);
    edtSMTPPassword = Edit("edtSMTPPassword", GroupBox1, 104, 72, 121);
    SetPasswordEcho(edtSMTPPassword);
    // Sits on the group box's top edge as its title, covering the frame line behind it.
    chkSMTPLogin = CheckBox("chkSMTPLogin", tr("SMTP Server requires login"), this, 52, 186, 145);
    chkSMTPLogin->setAutoFillBackground(true);
    chkSMTPLogin->setChecked(true);
    chkSMTPLogin->raise();

    Button1 = new QPushButton(tr("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(65, 757, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(tr("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(177, 757, 75, 25);

    grpEncryption = new QGroupBox(tr("Encryption"), this);
    grpEncryption->setObjectName(QStringLiteral("grpEncryption"));
    grpEncryption->setGeometry(38, 305, 251, 155);
    lblPassphrase = Label("lblPassphrase", tr("Pass phrase:"), grpEncryption, 10, 24);
    edtPassphrase = Edit("edtPassphrase", grpEncryption, 104, 22, 135);
    SetPasswordEcho(edtPassphrase);
    lblPassphraseAgain = Label("lblPassphraseAgain", tr("Once more:"), grpEncryption, 10, 50);
    edtPassphraseAgain = Edit("edtPassphraseAgain", grpEncryption, 104, 48, 135);
    SetPasswordEcho(edtPassphraseAgain);
    lblPassphraseNote = new QLabel(tr(PassphraseNote), grpEncryption);
    lblPassphraseNote->setObjectName(QStringLiteral("lblPassphraseNote"));
    lblPassphraseNote->setWordWrap(true);
    lblPassphraseNote->setGeometry(10, 72, 231, 48);
    lblContainerFormat = Label("lblContainerFormat", tr("Format:"), grpEncryption, 10, 126);
    cboContainerFormat = new QComboBox(grpEncryption);
    cboContainerFormat->setObjectName(QStringLiteral("cboContainerFormat"));
    cboContainerFormat->setGeometry(104, 122, 135, 22);
    cboContainerFormat->addItem(tr("1: every version"), 1);
    cboContainerFormat->addItem(tr("2: authenticated"), 2);

    grpSignIn = new QGroupBox(tr("Sign-in"), this);
    grpSignIn->setObjectName(QStringLiteral("grpSignIn"));
    grpSignIn->setGeometry(38, 465, 251, 130);
    lblAuthMethod = Label("lblAuthMethod", tr("Sign in with:"), grpSignIn, 10, 24);
    cboAuthMethod = new QComboBox(grpSignIn);
    cboAuthMethod->setObjectName(QStringLiteral("cboAuthMethod"));
    cboAuthMethod->setGeometry(104, 20, 135, 22);
    cboAuthMethod->addItem(tr("Password"), QStringLiteral("password"));
    cboAuthMethod->addItem(tr("OAuth 2.0 (browser)"), QStringLiteral("oauth2"));
    lblOAuthProvider = Label("lblOAuthProvider", tr("Provider:"), grpSignIn, 10, 50);
    cboOAuthProvider = new QComboBox(grpSignIn);
    cboOAuthProvider->setObjectName(QStringLiteral("cboOAuthProvider"));
    cboOAuthProvider->setGeometry(104, 46, 135, 22);
    cboOAuthProvider->addItem(QStringLiteral("Google"), QStringLiteral("google"));
    cboOAuthProvider->addItem(QStringLiteral("Microsoft"), QStringLiteral("microsoft"));
    cboOAuthProvider->addItem(tr("Custom (settings file)"), QStringLiteral("custom"));
    lblOAuthClientId = Label("lblOAuthClientId", tr("Client ID:"), grpSignIn, 10, 76);
    edtOAuthClientId = Edit("edtOAuthClientId", grpSignIn, 104, 74, 135);
    chkSignOut = CheckBox("chkSignOut", tr("Delete the stored sign-in (sign out)"), grpSignIn, 10, 103, 229);

    grpUploads = new QGroupBox(tr("Uploads"), this);
    grpUploads->setObjectName(QStringLiteral("grpUploads"));
    grpUploads->setGeometry(38, 600, 251, 150);
    lblUploadMethod = Label("lblUploadMethod", tr("Upload by:"), grpUploads, 10, 24);
    cboUploadMethod = new QComboBox(grpUploads);
    cboUploadMethod->setObjectName(QStringLiteral("cboUploadMethod"));
    cboUploadMethod->setGeometry(104, 20, 135, 22);
    cboUploadMethod->addItem(tr("Mail (SMTP)"), QStringLiteral("smtp"));
    cboUploadMethod->addItem(QStringLiteral("IMAP APPEND"), QStringLiteral("append"));
    cboUploadMethod->setToolTip(tr(UploadMethodHelp));
    lblUploadMethodNote = new QLabel(tr(UploadMethodNote), grpUploads);
    lblUploadMethodNote->setObjectName(QStringLiteral("lblUploadMethodNote"));
    lblUploadMethodNote->setWordWrap(true);
    lblUploadMethodNote->setGeometry(10, 46, 231, 28);
    lblMaxMessageSize = Label("lblMaxMessageSize", tr("Largest message:"), grpUploads, 10, 82);
    edtMaxMessageSize = Edit("edtMaxMessageSize", grpUploads, 104, 80, 135);
    edtMaxMessageSize->setPlaceholderText(tr("bytes; 0: the server's"));
    edtMaxMessageSize->setToolTip(tr("Files whose message would be larger are stored in chunks. 0 "
                                     "leaves the limit to the server."));
    lblMessageLimit = new QLabel(grpUploads);
    lblMessageLimit->setObjectName(QStringLiteral("lblMessageLimit"));
    lblMessageLimit->setWordWrap(true);
    lblMessageLimit->setTextFormat(Qt::PlainText);
    lblMessageLimit->setGeometry(10, 104, 231, 22);
    SetMessageLimitText({});
    chkNotifyTransfers =
        CheckBox("chkNotifyTransfers", tr("Notify when a long transfer ends"), grpUploads, 10, 128, 231);
    chkNotifyTransfers->setToolTip(
        tr("Tells the desktop when an upload or download of more than a few seconds ends "
           "while this window is in the background."));

    SetHelpContext(this, OptionsHelpContext);
    for (QWidget* control : findChildren<QWidget*>())
        SetHelpContext(control, OptionsHelpContext);

    const QList<QWidget*> order = {edtImapServer,
                                   edtImapPort,
                                   chkImapSSL,
                                   edtSMTPServer,
                                   edtSMTPPort,
                                   chkSMTPLogin,
                                   chkSMTPReuseCredentials,
                                   edtSMTPUser,
                                   edtSMTPPassword,
                                   Button1,
                                   Button2,
                                   chkSMTPTLS,
                                   edtPassphrase,
                                   edtPassphraseAgain,
                                   cboContainerFormat,
                                   cboAuthMethod,
                                   cboOAuthProvider,
                                   edtOAuthClientId,
                                   chkSignOut,
                                   cboUploadMethod,
                                   edtMaxMessageSize,
                                   chkNotifyTransfers};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    edtImapServer->setFocus();

    connect(edtImapServer, &QLineEdit::textEdited, this, [this] { FImapServerEdited = true; });
    connect(chkImapSSL, &QCheckBox::toggled, this, &TfrmConfig::chkImapSSLClick);
    connect(chkSMTPLogin, &QCheckBox::toggled, this, &TfrmConfig::chkSMTPLoginClick);
    connect(chkSMTPReuseCredentials, &QCheckBox::toggled, this, &TfrmConfig::chkSMTPReuseCredentialsClick);
    connect(cboAuthMethod, &QComboBox::currentIndexChanged, this, &TfrmConfig::cboAuthMethodChange);
    cboAuthMethodChange();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Only the two standard ports follow the box; a port of the user's own is never replaced.
void TfrmConfig::chkImapSSLClick() {
    const QString port = edtImapPort->text().trimmed();
    if (chkImapSSL->isChecked() && port == u"143")
        edtImapPort->setText(QStringLiteral("993"));
    else if (!chkImapSSL->isChecked() && port == u"993")
        edtImapPort->setText(QStringLiteral("143"));
}

void TfrmConfig::chkSMTPLoginClick() {
    const bool on = chkSMTPLogin->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(chkSMTPReuseCredentials),
                             static_cast<QWidget*>(edtSMTPUser), static_cast<QWidget*>(edtSMTPPassword),
                             static_cast<QWidget*>(lblSMTPUser), static_cast<QWidget*>(lblSMTPPassword)})
        control->setEnabled(on);
}

void TfrmConfig::chkSMTPReuseCredentialsClick() {
    const bool reuse = chkSMTPReuseCredentials->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(edtSMTPUser), static_cast<QWidget*>(edtSMTPPassword),
                             static_cast<QWidget*>(lblSMTPUser), static_cast<QWidget*>(lblSMTPPassword)})
        control->setEnabled(!reuse);
    if (reuse) {
        edtSMTPUser->clear();
        edtSMTPPassword->clear();
    }
}

void TfrmConfig::cboAuthMethodChange() {
    const bool oauth = cboAuthMethod->currentData().toString() == QLatin1String("oauth2");
    for (QWidget* control :
         {static_cast<QWidget*>(lblOAuthProvider), static_cast<QWidget*>(cboOAuthProvider),
          static_cast<QWidget*>(lblOAuthClientId), static_cast<QWidget*>(edtOAuthClientId)})
        control->setEnabled(oauth);
}

void TfrmConfig::LoadFrom(const TConfig& config) {
    edtImapServer->setText(config.ImapServer());
    // The box first, so the stored port is what the field shows.
    chkImapSSL->setChecked(config.ImapSSL());
    edtImapPort->setText(QString::number(config.ImapPort()));
    edtSMTPServer->setText(config.SMTPServer());
    edtSMTPPort->setText(QString::number(config.SMTPPort()));
    chkSMTPTLS->setChecked(config.SMTPTLS());
    chkSMTPLogin->setChecked(!config.SMTPUser().isEmpty());
    edtSMTPUser->setText(config.SMTPUser());
    edtSMTPPassword->setText(config.SMTPPassword());
    chkSMTPLogin->setChecked(config.SMTPRequiresLogin());
    chkSMTPReuseCredentials->setChecked(config.SMTPReuseCredentials());
    cboContainerFormat->setCurrentIndex(cboContainerFormat->findData(config.ContainerFormat()));
    edtPassphrase->setPlaceholderText(config.UsesSharedPassphrase() ? tr("shared by everyone")
                                                                    : tr("your own, kept"));
    cboAuthMethod->setCurrentIndex(cboAuthMethod->findData(config.AuthMethod()));
    cboUploadMethod->setCurrentIndex(cboUploadMethod->findData(config.UploadMethod()));
    FLoadedProvider = config.OAuthProvider();
    cboOAuthProvider->setCurrentIndex(qMax(0, cboOAuthProvider->findData(FLoadedProvider)));
    FLoadedClientId = config.OAuthClientId();
    edtOAuthClientId->setText(FLoadedClientId);
    const QString user = config.LoadUserName();
    chkSignOut->setChecked(false);
    chkSignOut->setEnabled(!user.isEmpty() && !config.OAuthRefreshToken(user).isEmpty());
    edtMaxMessageSize->setText(QString::number(config.MaxMessageSize()));
    chkNotifyTransfers->setChecked(config.NotifyTransfers());
}

void TfrmConfig::SetMessageLimitText(const QString& text) {
    lblMessageLimit->setText(tr("In use: ") +
                             (text.isEmpty() ? tr("known after the login") : VisibleText(text)));
    lblMessageLimit->setToolTip(lblMessageLimit->text());
}

void TfrmConfig::SaveTo(TConfig& config) const {
    config.SetImapServer(edtImapServer->text());
    config.SetImapPort(PortNumber(edtImapPort->text()));
    config.SetSMTPServer(edtSMTPServer->text());
    config.SetSMTPPort(PortNumber(edtSMTPPort->text()));
    config.SetImapSSL(chkImapSSL->isChecked());
    config.SetSMTPTLS(chkSMTPTLS->isChecked());
    config.SetSMTPReuseCredentials(chkSMTPReuseCredentials->isChecked());
    config.SetSMTPRequiresLogin(chkSMTPLogin->isChecked());
    config.SetSMTPUser(edtSMTPUser->text());
    config.SetSMTPPassword(edtSMTPPassword->text());
    config.SetContainerFormat(cboContainerFormat->currentData().toInt());
    config.SetMaxMessageSize(MessageSizeNumber(edtMaxMessageSize->text()));
    if (edtPassphrase->text() != edtPassphraseAgain->text())
        throw EConfigError(tr("The two pass phrases differ."));
    if (!edtPassphrase->text().isEmpty())
        config.SetContainerPassphrase(edtPassphrase->text().toUtf8());
    config.SetAuthMethod(cboAuthMethod->currentData().toString());
    config.SetUploadMethod(cboUploadMethod->currentData().toString());
    config.SetNotifyTransfers(chkNotifyTransfers->isChecked());
    // A preset written again would undo addresses a user changed by hand.
    const QString provider = cboOAuthProvider->currentData().toString();
    if (provider != FLoadedProvider)
        config.SetOAuthProvider(provider);
    if (edtOAuthClientId->text().trimmed() != FLoadedClientId)
        config.SetOAuthClientId(edtOAuthClientId->text());
    if (chkSignOut->isChecked())
        config.SetOAuthRefreshToken(config.LoadUserName(), {});
}

void TfrmConfig::accept() {
    if (edtPassphrase->text() != edtPassphraseAgain->text()) {
        ShowErrorBox(this, tr("The two pass phrases differ. Type the same pass phrase in both fields."));
        edtPassphraseAgain->setFocus();
        return;
    }
    QDialog::accept();
}
