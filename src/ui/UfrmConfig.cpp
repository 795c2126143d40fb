/*
 * Builds the settings dialog in code and moves values between its controls and a TConfig. The
 * constructor creates the controls with their defaults and connects the handlers only afterwards,
 * so building the dialog triggers none of them. LoadFrom then fills the controls with the handlers
 * active, which makes the order of its steps matter. Pressing OK goes through accept, which checks
 * the pass phrase fields before the dialog closes. SaveTo parses the text fields and writes
 * setting after setting, without undoing earlier ones when a later one throws.
 */
#include "ui/UfrmConfig.h"

#include "settings/EConfigError.h"
#include "settings/UConfig.h"
#include "storage/mime/VisibleText.h"
#include "ui/FormStyle.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace {

// One help topic for the whole dialog: the constructor gives it to the dialog and to its child
// widgets alike.
constexpr int OptionsHelpContext = 190;

// QT_TRANSLATE_NOOP only marks a text for the translation tools; the lookup happens in tr() where
// the text is used. The context has to stay the class name, or tr() would not find the
// translation.
constexpr char UploadMethodNote[] = QT_TRANSLATE_NOOP(
    "TfrmConfig", "Choose IMAP APPEND when the server limits sending, or for many small files.");
constexpr char UploadMethodHelp[] = QT_TRANSLATE_NOOP(
    "TfrmConfig",
    "Mail (SMTP) sends each file to the account and files it from Inbox. IMAP APPEND writes it straight "
    "into its folder: no SMTP server, nothing passes through Inbox, and small files go several at a time.");

// The placeholder of the size field, and also something the user may type: MessageSizeNumber
// accepts it both in English and translated.
constexpr char NoLimit[] = QT_TRANSLATE_NOOP("TfrmConfig", "No limit");

// Used twice: below the fields while a new pass phrase is being typed, and in the question
// accept() asks before closing.
constexpr char PassphraseWarning[] = QT_TRANSLATE_NOOP(
    "TfrmConfig", "Files stored under the current pass phrase will no longer decrypt; those in format 1 "
                  "would come back as garbage. Keep \"Re-encrypt\" ticked to store them again under the "
                  "new one.");

// The units a message size may be typed in; the field shows the largest binary one that is exact.
constexpr std::pair<const char*, int> SizeUnits[] = {{"GiB", 1 << 30},   {"MiB", 1 << 20}, {"KiB", 1 << 10},
                                                     {"GB", 1000000000}, {"MB", 1000000},  {"kB", 1000},
                                                     {"bytes", 1},       {"B", 1},         {"", 1}};

// The empty fields it speaks of are what SaveTo tests: it writes a pass phrase only when the first
// field has text.
constexpr char PassphraseNote[] = QT_TRANSLATE_NOOP(
    "TfrmConfig", "Files cannot be recovered without the pass phrase they were stored with. "
                  "Leave both fields empty to keep the current one.");

// Like the helpers below, returns a widget without a parent. Adding it to a page's layout gives it
// one, and that parent deletes it, so a widget made here must end up in a layout.
QLabel* Label(const char* name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* Edit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox* CheckBox(const char* name, const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    return box;
}

QComboBox* ComboBox(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    return box;
}

// Wraps its text, so that a long sentence takes more lines instead of widening the dialog, which
// is sized to its largest page.
QLabel* Note(const char* name, const QString& text) {
    auto* note = Label(name, text);
    note->setWordWrap(true);
    return note;
}

// A page of label-and-field rows, the labels aligned alike on every page.
QFormLayout* Form(QWidget* page) {
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

// A port as a signed 32-bit number; no range check, as the settings store takes any.
int PortNumber(const QString& text) {
    // An empty text fails like any other text that is no number, while 70000 passes. The error
    // quotes the text as it was typed, before trimming.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConfigError(
            QCoreApplication::translate("TfrmConfig", "'%1' is not a valid integer value").arg(text),
            TErrorKind::ekFormat);
    return value;
}

} // namespace

// The member pointers do not own their widgets: each ends up below the dialog through a layout or
// the tab widget and is deleted with it. Object names repeat the member names, so that a control
// can be found by name.
TfrmConfig::TfrmConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(tr("Stowbox Configuration"));
    setFont(FormFont());
    pgcOptions = new QTabWidget;
    pgcOptions->setObjectName(QStringLiteral("pgcOptions"));

    tabServer = new QWidget;
    tabServer->setObjectName(QStringLiteral("tabServer"));
    QFormLayout* server = Form(tabServer);
    Label1 = Label("Label1", tr("IMAP4 Server:"));
    edtImapServer = Edit("edtImapServer");
    server->addRow(Label1, edtImapServer);
    Label2 = Label("Label2", tr("IMAP4 Port:"));
    edtImapPort = Edit("edtImapPort");
    edtImapPort->setMaximumWidth(80);
    server->addRow(Label2, edtImapPort);
    chkImapSSL = CheckBox("chkImapSSL", tr("Connect to IMAP4 server via SSL"));
    server->addRow(QString(), chkImapSSL);
    Label4 = Label("Label4", tr("SMTP Server:"));
    edtSMTPServer = Edit("edtSMTPServer");
    server->addRow(Label4, edtSMTPServer);
    Label5 = Label("Label5", tr("SMTP Port:"));
    edtSMTPPort = Edit("edtSMTPPort");
    edtSMTPPort->setMaximumWidth(80);
    server->addRow(Label5, edtSMTPPort);
    chkSMTPTLS = CheckBox("chkSMTPTLS", tr("Use TLS for the SMTP Connection"));
    server->addRow(QString(), chkSMTPTLS);
    GroupBox1 = new QGroupBox;
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    QFormLayout* login = Form(GroupBox1);
    chkSMTPLogin = CheckBox("chkSMTPLogin", tr("SMTP Server requires login"));
    // Ticked while no handler is connected yet. The fields it governs start out enabled, so box
    // and fields agree all the same.
    chkSMTPLogin->setChecked(true);
    login->addRow(chkSMTPLogin);
    chkSMTPReuseCredentials = CheckBox("chkSMTPReuseCredentials", tr("Use same credentials from main login"));
    login->addRow(chkSMTPReuseCredentials);
    lblSMTPUser = Label("lblSMTPUser", tr("SMTP User:"));
    edtSMTPUser = Edit("edtSMTPUser");
    login->addRow(lblSMTPUser, edtSMTPUser);
    lblSMTPPassword = Label("lblSMTPPassword", tr("SMTP Password:"));
    edtSMTPPassword = Edit("edtSMTPPassword");
    SetPasswordEcho(edtSMTPPassword);
    login->addRow(lblSMTPPassword, edtSMTPPassword);
    server->addRow(GroupBox1);
    pgcOptions->addTab(tabServer, tr("Server"));

    tabSignIn = new QWidget;
    tabSignIn->setObjectName(QStringLiteral("tabSignIn"));
    QFormLayout* signIn = Form(tabSignIn);
    lblAuthMethod = Label("lblAuthMethod", tr("Sign in with:"));
    cboAuthMethod = ComboBox("cboAuthMethod");
    // The second argument is the value that LoadFrom looks up and SaveTo stores. The visible text
    // can be translated or reworded without touching saved settings; the value cannot.
    cboAuthMethod->addItem(tr("Password"), QStringLiteral("password"));
    cboAuthMethod->addItem(tr("OAuth 2.0 (browser)"), QStringLiteral("oauth2"));
    signIn->addRow(lblAuthMethod, cboAuthMethod);
    lblOAuthProvider = Label("lblOAuthProvider", tr("Provider:"));
    cboOAuthProvider = ComboBox("cboOAuthProvider");
    cboOAuthProvider->addItem(QStringLiteral("Google"), QStringLiteral("google"));
    cboOAuthProvider->addItem(QStringLiteral("Microsoft"), QStringLiteral("microsoft"));
    cboOAuthProvider->addItem(tr("Custom (settings file)"), QStringLiteral("custom"));
    signIn->addRow(lblOAuthProvider, cboOAuthProvider);
    lblOAuthClientId = Label("lblOAuthClientId", tr("Client ID:"));
    edtOAuthClientId = Edit("edtOAuthClientId");
    signIn->addRow(lblOAuthClientId, edtOAuthClientId);
    chkSignOut = CheckBox("chkSignOut", tr("Delete the stored sign-in (sign out)"));
    signIn->addRow(QString(), chkSignOut);
    pgcOptions->addTab(tabSignIn, tr("Sign-in"));

    tabEncryption = new QWidget;
    tabEncryption->setObjectName(QStringLiteral("tabEncryption"));
    QFormLayout* encryption = Form(tabEncryption);
    lblPassphrase = Label("lblPassphrase", tr("Pass phrase:"));
    edtPassphrase = Edit("edtPassphrase");
    SetPasswordEcho(edtPassphrase);
    encryption->addRow(lblPassphrase, edtPassphrase);
    lblPassphraseAgain = Label("lblPassphraseAgain", tr("Once more:"));
    edtPassphraseAgain = Edit("edtPassphraseAgain");
    SetPasswordEcho(edtPassphraseAgain);
    encryption->addRow(lblPassphraseAgain, edtPassphraseAgain);
    lblPassphraseNote = Note("lblPassphraseNote", tr(PassphraseNote));
    encryption->addRow(lblPassphraseNote);
    lblPassphraseWarning = Note("lblPassphraseWarning", tr(PassphraseWarning));
    // Hidden explicitly, because the pass phrase handler below reads this state to tell the first
    // character typed from later ones.
    lblPassphraseWarning->setVisible(false);
    encryption->addRow(lblPassphraseWarning);
    lblContainerFormat = Label("lblContainerFormat", tr("Format:"));
    cboContainerFormat = ComboBox("cboContainerFormat");
    // The data is a number here, not a string: the handler of chkReencrypt looks for 2 and SaveTo
    // reads it with toInt().
    cboContainerFormat->addItem(tr("1: every version"), 1);
    cboContainerFormat->addItem(tr("2: authenticated"), 2);
    encryption->addRow(lblContainerFormat, cboContainerFormat);
    chkReencrypt = CheckBox("chkReencrypt", tr("Re-encrypt every stored file in format 2 after OK"));
    chkReencrypt->setToolTip(tr("Reads each stored file, stores it again in format 2 with the pass "
                                "phrase in use, checks the new copy and only then deletes the old one."));
    encryption->addRow(chkReencrypt);
    pgcOptions->addTab(tabEncryption, tr("Encryption"));

    tabUploads = new QWidget;
    tabUploads->setObjectName(QStringLiteral("tabUploads"));
    QFormLayout* uploads = Form(tabUploads);
    lblUploadMethod = Label("lblUploadMethod", tr("Upload by:"));
    cboUploadMethod = ComboBox("cboUploadMethod");
    cboUploadMethod->addItem(tr("Mail (SMTP)"), QStringLiteral("smtp"));
    cboUploadMethod->addItem(QStringLiteral("IMAP APPEND"), QStringLiteral("append"));
    cboUploadMethod->setToolTip(tr(UploadMethodHelp));
    uploads->addRow(lblUploadMethod, cboUploadMethod);
    lblUploadMethodNote = Note("lblUploadMethodNote", tr(UploadMethodNote));
    uploads->addRow(lblUploadMethodNote);
    lblMaxMessageSize = Label("lblMaxMessageSize", tr("Largest message:"));
    edtMaxMessageSize = Edit("edtMaxMessageSize");
    edtMaxMessageSize->setPlaceholderText(tr(NoLimit));
    edtMaxMessageSize->setToolTip(tr("Files whose message would be larger are stored in chunks: a "
                                     "size such as 25 MiB, or empty to leave the limit to the server."));
    uploads->addRow(lblMaxMessageSize, edtMaxMessageSize);
    lblMessageLimit = Note("lblMessageLimit", QString());
    // The text is handed in through SetMessageLimitText; as plain text, anything in it that looks
    // like markup is shown literally.
    lblMessageLimit->setTextFormat(Qt::PlainText);
    uploads->addRow(lblMessageLimit);
    // With an empty text the label starts out saying that the limit is known after the login.
    SetMessageLimitText({});
    chkNotifyTransfers = CheckBox("chkNotifyTransfers", tr("Notify when a long transfer ends"));
    chkNotifyTransfers->setToolTip(
        tr("Tells the desktop when an upload or download of more than a few seconds ends "
           "while this window is in the background."));
    uploads->addRow(chkNotifyTransfers);
    pgcOptions->addTab(tabUploads, tr("Uploads"));

    Button1 = new QPushButton(tr("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter pressed in one of the line edits acts as OK.
    Button1->setDefault(true);
    Button2 = new QPushButton(tr("Cancel"));
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcOptions);
    layout->addLayout(buttons);
    // As large as the largest page needs, and no larger: nothing to stretch into.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // This has to come after the pages and buttons are in their layouts. findChildren only sees
    // widgets that already have a parent, and a field gets its parent when its row is added.
    SetHelpContext(this, OptionsHelpContext);
    for (QWidget* control : findChildren<QWidget*>())
        SetHelpContext(control, OptionsHelpContext);

    // Each page's fields in reading order; the buttons after the last page.
    const QList<QWidget*> order = {pgcOptions,
                                   edtImapServer,
                                   edtImapPort,
                                   chkImapSSL,
                                   edtSMTPServer,
                                   edtSMTPPort,
                                   chkSMTPTLS,
                                   chkSMTPLogin,
                                   chkSMTPReuseCredentials,
                                   edtSMTPUser,
                                   edtSMTPPassword,
                                   cboAuthMethod,
                                   cboOAuthProvider,
                                   edtOAuthClientId,
                                   chkSignOut,
                                   edtPassphrase,
                                   edtPassphraseAgain,
                                   cboContainerFormat,
                                   cboUploadMethod,
                                   edtMaxMessageSize,
                                   chkNotifyTransfers,
                                   Button1,
                                   Button2};
    // setTabOrder links one pair at a time, so the pairs must be set from the front of the list to
    // its end for the chain to hold.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    edtImapServer->setFocus();

    // textEdited is sent for typing but not for setText, unlike textChanged. That is why LoadFrom
    // can fill the field without setting the flag.
    connect(edtImapServer, &QLineEdit::textEdited, this, [this] { FImapServerEdited = true; });
    // toggled also fires when code changes a box, but not when setChecked repeats the current
    // state. LoadFrom therefore runs these handlers for some settings and not for others.
    connect(chkImapSSL, &QCheckBox::toggled, this, &TfrmConfig::chkImapSSLClick);
    connect(chkSMTPLogin, &QCheckBox::toggled, this, &TfrmConfig::chkSMTPLoginClick);
    connect(chkSMTPReuseCredentials, &QCheckBox::toggled, this, &TfrmConfig::chkSMTPReuseCredentialsClick);
    connect(cboAuthMethod, &QComboBox::currentIndexChanged, this, &TfrmConfig::cboAuthMethodChange);
    // Ticking selects format 2; unticking does not bring the earlier choice back. If the user then
    // picks format 1 with the box still ticked, SaveTo writes 2 anyway.
    connect(chkReencrypt, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cboContainerFormat->setCurrentIndex(cboContainerFormat->findData(2));
    });
    // A hidden warning means the field was empty until now. Typing "a" ticks the box, going on to
    // "ab" does not; clearing the field hides the warning, so the next first character ticks it
    // again. isHidden() is used because isVisible() is also false while another tab is in front.
    connect(edtPassphrase, &QLineEdit::textChanged, this, [this] {
        const bool changing = !edtPassphrase->text().isEmpty();
        // Offered once as the pass phrase starts to change; unticking it stays the user's choice.
        if (changing && lblPassphraseWarning->isHidden())
            chkReencrypt->setChecked(true);
        // Must follow the test above, which needs the state from before this change.
        lblPassphraseWarning->setVisible(changing);
    });
    // Called by hand because the first entry became current while the list was filled, before the
    // connection existed. LoadFrom choosing that same entry again sends no signal either, so
    // without this call the provider fields would stay enabled under "Password".
    cboAuthMethodChange();
    // accept is virtual, so naming QDialog's still runs the override below with its pass phrase
    // checks.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Tries the units from the largest down and takes the first binary one that divides the size
// without remainder. What it returns for a positive size, MessageSizeNumber reads back as the same
// number of bytes.
QString TfrmConfig::MessageSizeText(int bytes) {
    if (bytes <= 0)
        return QString();
    for (const auto& [unit, size] : SizeUnits) {
        // The test against 1024 passes over GB, MB and kB, and size > 1 the plain bytes. 26214400
        // becomes "25 MiB" and 1572864 becomes "1536 KiB", while 1000000 fits no binary unit and
        // is shown as a bare number below.
        if (size > 1 && bytes % size == 0 && size % 1024 == 0)
            return QStringLiteral("%1 %2").arg(bytes / size).arg(QLatin1String(unit));
    }
    return QString::number(bytes);
}

// Works in double and checks the range before converting, so a huge number ends in the error and
// not in an overflowing int.
int TfrmConfig::MessageSizeNumber(const QString& text) {
    // Takes off outer spaces and shrinks inner runs to one, which is why the pattern allows for at
    // most one space before the unit.
    const QString typed = text.simplified();
    if (typed.isEmpty() || typed.compare(tr(NoLimit), Qt::CaseInsensitive) == 0 ||
        typed.compare(QLatin1String(NoLimit), Qt::CaseInsensitive) == 0)
        return 0;
    // Dot and comma both mark the decimals, neither groups thousands. A sign is not matched, so a
    // negative size is refused here.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(?:[.,][0-9]+)?) ?([A-Za-z]*)$"));
    const QRegularExpressionMatch match = pattern.match(typed);
    // Stays -1 both when the pattern fails and when it matches with an unknown unit such as "25
    // TB"; the check below turns either into the same error.
    double bytes = -1;
    if (match.hasMatch()) {
        const QString unit = match.captured(2);
        // Units are compared without regard to case, and no two in the table differ by case alone,
        // so at most one fits. A number without a unit meets the empty entry of size 1. "1,5 MiB"
        // becomes 1.5 times 1048576, or 1572864.
        for (const auto& [name, size] : SizeUnits) {
            if (unit.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                bytes =
                    match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * double(size);
        }
    }
    // The largest value let through is 2147483647, so "2 GiB", one byte more, is refused.
    if (bytes < 0 || bytes > double(std::numeric_limits<int>::max()))
        throw EConfigError(QCoreApplication::translate(
                               "TfrmConfig", "'%1' is not a message size: type one such as 25 MiB, or "
                                             "leave the field empty for no limit of your own")
                               .arg(text),
                           TErrorKind::ekFormat);
    // Drops a fraction of a byte: "1.0005 kB" gives 1000.
    return int(bytes);
}

// Only the two standard ports follow the box; a port of the user's own is never replaced.
void TfrmConfig::chkImapSSLClick() {
    // Ticking the box turns 143 into 993 and unticking turns it back; 1143 stays in both cases.
    const QString port = edtImapPort->text().trimmed();
    if (chkImapSSL->isChecked() && port == u"143")
        edtImapPort->setText(QStringLiteral("993"));
    else if (!chkImapSSL->isChecked() && port == u"993")
        edtImapPort->setText(QStringLiteral("143"));
}

// Changes only whether the controls can be used. Their texts stay, so ticking the box again finds
// user and password as they were.
void TfrmConfig::chkSMTPLoginClick() {
    const bool on = chkSMTPLogin->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(chkSMTPReuseCredentials),
                             static_cast<QWidget*>(edtSMTPUser), static_cast<QWidget*>(edtSMTPPassword),
                             static_cast<QWidget*>(lblSMTPUser), static_cast<QWidget*>(lblSMTPPassword)})
        control->setEnabled(on);
}

// Unlike the login box, this one also empties the fields, and SaveTo then stores an empty user and
// password. Unticking enables the fields again but does not bring the old texts back.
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

// Goes by the entry's stored value, not its translated text or position. The disabled fields keep
// their contents and SaveTo still compares them. chkSignOut is left out, since whether there is a
// sign-in to delete is decided in LoadFrom.
void TfrmConfig::cboAuthMethodChange() {
    const bool oauth = cboAuthMethod->currentData().toString() == QLatin1String("oauth2");
    for (QWidget* control :
         {static_cast<QWidget*>(lblOAuthProvider), static_cast<QWidget*>(cboOAuthProvider),
          static_cast<QWidget*>(lblOAuthClientId), static_cast<QWidget*>(edtOAuthClientId)})
        control->setEnabled(oauth);
}

// Boxes and fields depend on each other through the handlers, so steps must not be reordered
// without checking which handler overwrites what.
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
    // Has to follow the user, the password and the login box. Its handler empties and disables the
    // two fields; done earlier, the stored texts would be filled in again, and the login handler
    // could enable the fields.
    chkSMTPReuseCredentials->setChecked(config.SMTPReuseCredentials());
    cboContainerFormat->setCurrentIndex(cboContainerFormat->findData(config.ContainerFormat()));
    // The field itself is not filled; the placeholder only tells which kind of pass phrase is in
    // use. An empty field can thus mean "unchanged" when saving.
    edtPassphrase->setPlaceholderText(config.UsesSharedPassphrase() ? tr("shared by everyone")
                                                                    : tr("your own, kept"));
    cboAuthMethod->setCurrentIndex(cboAuthMethod->findData(config.AuthMethod()));
    cboUploadMethod->setCurrentIndex(cboUploadMethod->findData(config.UploadMethod()));
    FLoadedProvider = config.OAuthProvider();
    // findData gives -1 for a name that is not in the list; qMax then selects the first entry
    // instead of leaving the box blank.
    cboOAuthProvider->setCurrentIndex(qMax(0, cboOAuthProvider->findData(FLoadedProvider)));
    FLoadedClientId = config.OAuthClientId();
    edtOAuthClientId->setText(FLoadedClientId);
    // A stored sign-in belongs to a user name. Without a remembered user, or with no token for
    // that user, there is nothing to delete and the box is disabled.
    const QString user = config.LoadUserName();
    chkSignOut->setChecked(false);
    chkSignOut->setEnabled(!user.isEmpty() && !config.OAuthRefreshToken(user).isEmpty());
    // A limit of 0 comes back as an empty text, which lets the "No limit" placeholder show.
    edtMaxMessageSize->setText(MessageSizeText(config.MaxMessageSize()));
    chkNotifyTransfers->setChecked(config.NotifyTransfers());
}

void TfrmConfig::SetMessageLimitText(const QString& text, const QString& exact) {
    lblMessageLimit->setText(tr("In use: ") +
                             (text.isEmpty() ? tr("known after the login") : VisibleText(text)));
    // Without an exact text the tooltip repeats the label, so a number from an earlier call does
    // not linger there.
    lblMessageLimit->setToolTip(exact.isEmpty() ? lblMessageLimit->text()
                                                : tr("In use: ") + VisibleText(exact));
}

// Text is parsed only at the step that stores it, so where an error strikes decides what has been
// written by then.
void TfrmConfig::SaveTo(TConfig& config) const {
    config.SetImapServer(edtImapServer->text());
    config.SetImapPort(PortNumber(edtImapPort->text()));
    config.SetSMTPServer(edtSMTPServer->text());
    // A bad SMTP port shows up only here, when the IMAP server, the IMAP port and the SMTP server
    // are already stored.
    config.SetSMTPPort(PortNumber(edtSMTPPort->text()));
    config.SetImapSSL(chkImapSSL->isChecked());
    config.SetSMTPTLS(chkSMTPTLS->isChecked());
    config.SetSMTPReuseCredentials(chkSMTPReuseCredentials->isChecked());
    config.SetSMTPRequiresLogin(chkSMTPLogin->isChecked());
    config.SetSMTPUser(edtSMTPUser->text());
    config.SetSMTPPassword(edtSMTPPassword->text());
    // Re-encrypted files are in format 2; so is what is stored from then on.
    config.SetContainerFormat(chkReencrypt->isChecked() ? 2 : cboContainerFormat->currentData().toInt());
    // A size that cannot be read throws here, before the pass phrase and the sign-in settings are
    // touched.
    config.SetMaxMessageSize(MessageSizeNumber(edtMaxMessageSize->text()));
    // accept() makes the same test, but SaveTo does not rely on having been reached through it.
    // The pass phrase must not be stored while the two fields differ, as a typing mistake would
    // then become the key to new files.
    if (edtPassphrase->text() != edtPassphraseAgain->text())
        throw EConfigError(tr("The two pass phrases differ."));
    // An empty field keeps the current pass phrase. A new one is passed on as UTF-8 bytes, so
    // characters outside ASCII do not depend on the system's encoding.
    if (!edtPassphrase->text().isEmpty())
        config.SetContainerPassphrase(edtPassphrase->text().toUtf8());
    config.SetAuthMethod(cboAuthMethod->currentData().toString());
    config.SetUploadMethod(cboUploadMethod->currentData().toString());
    config.SetNotifyTransfers(chkNotifyTransfers->isChecked());
    // A preset written again would undo addresses a user changed by hand.
    const QString provider = cboOAuthProvider->currentData().toString();
    if (provider != FLoadedProvider)
        config.SetOAuthProvider(provider);
    // Trimmed for the comparison only, so spaces typed around the loaded ID do not count as a
    // change; a changed ID is handed over as typed.
    if (edtOAuthClientId->text().trimmed() != FLoadedClientId)
        config.SetOAuthClientId(edtOAuthClientId->text());
    // LoadFrom enables the box only for a remembered user with a token, so a user who could tick
    // it had a name to act on.
    if (chkSignOut->isChecked())
        config.SetOAuthRefreshToken(config.LoadUserName(), {});
}

// Only reports the tick. SaveTo sets the format for later uploads but moves no stored file, so
// re-encrypting is up to the caller, once the new settings are written.
bool TfrmConfig::ReencryptRequested() const {
    return chkReencrypt->isChecked();
}

void TfrmConfig::accept() {
    // Comes before the question below, so that nobody is asked to confirm a mistyped pass phrase.
    // Returning without calling QDialog::accept keeps the dialog open.
    if (edtPassphrase->text() != edtPassphraseAgain->text()) {
        ShowErrorBox(this, tr("The two pass phrases differ. Type the same pass phrase in both fields."));
        edtPassphraseAgain->setFocus();
        return;
    }
    // With an empty field the && stops before AskToAct, so saving other settings asks nothing.
    if (!edtPassphrase->text().isEmpty() &&
        !AskToAct(this, tr("Change the pass phrase?") + QLatin1String("\n\n") + tr(PassphraseWarning),
                  tr("&Change Pass Phrase"))) {
        // After a refusal the typed pass phrase stays in both fields: clearing them keeps the old
        // one, and pressing OK again repeats the question.
        pgcOptions->setCurrentWidget(tabEncryption);
        edtPassphrase->setFocus();
        return;
    }
    QDialog::accept();
}
