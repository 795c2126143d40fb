#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TConfig;

// Edits the settings, in four tabs: Server, Sign-in, Encryption, Uploads. The handlers keep
// dependent controls consistent; the Options command fills the dialog and writes it back, each in
// its fixed order (LoadFrom, SaveTo).
class TfrmConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* edtImapServer;
    QLabel* Label2;
    QLineEdit* edtImapPort;
    QCheckBox* chkImapSSL;
    QLabel* Label4;
    QLineEdit* edtSMTPServer;
    QLabel* Label5;
    QLineEdit* edtSMTPPort;
    QCheckBox* chkSMTPTLS;
    QGroupBox* GroupBox1;
    QCheckBox* chkSMTPLogin;
    QCheckBox* chkSMTPReuseCredentials;
    QLabel* lblSMTPUser;
    QLineEdit* edtSMTPUser;
    QLabel* lblSMTPPassword;
    QLineEdit* edtSMTPPassword;
    QPushButton* Button1;
    QPushButton* Button2;
    QTabWidget* pgcOptions;
    QWidget* tabServer;
    // Encryption: a new pass phrase typed twice (both empty keep the current one) and the
    // container format uploads write; a new one typed shows what it does to older files.
    QWidget* tabEncryption;
    QLabel* lblPassphrase;
    QLineEdit* edtPassphrase;
    QLabel* lblPassphraseAgain;
    QLineEdit* edtPassphraseAgain;
    QLabel* lblPassphraseNote;
    QLabel* lblPassphraseWarning;
    QLabel* lblContainerFormat;
    QComboBox* cboContainerFormat;
    // Store every file again after OK: in format 2, under the pass phrase in use from then on.
    QCheckBox* chkReencrypt;
    // Uploads: mailed over SMTP and filed from Inbox, or written into the folder with APPEND;
    // files whose message would pass the limit go in chunks.
    QWidget* tabUploads;
    QLabel* lblUploadMethod;
    QComboBox* cboUploadMethod;
    QLabel* lblUploadMethodNote;
    // Sign-in: password or OAuth 2.0 with a provider's preset, the client ID, and deleting the
    // remembered user's stored sign-in.
    QWidget* tabSignIn;
    QLabel* lblAuthMethod;
    QComboBox* cboAuthMethod;
    QLabel* lblOAuthProvider;
    QComboBox* cboOAuthProvider;
    QLabel* lblOAuthClientId;
    QLineEdit* edtOAuthClientId;
    QCheckBox* chkSignOut;
    QCheckBox* chkNotifyTransfers;
    // The largest message of our own ("25 MiB"; empty: no limit) and the limit in use.
    QLabel* lblMaxMessageSize;
    QLineEdit* edtMaxMessageSize;
    QLabel* lblMessageLimit;

    bool ReencryptRequested() const;
    // Whether the user typed into the IMAP server field; text set by code leaves it clear.
    bool ImapServerEdited() const { return FImapServerEdited; }

    // Fills the controls from the settings, one setting per step; a check box that changes
    // state runs its handler at once. Errors of the store end it.
    void LoadFrom(const TConfig& config);
    // The message size limit the uploads use now, as the engine found it, readable and (in the
    // tooltip) in bytes; empty: not known.
    void SetMessageLimitText(const QString& text, const QString& exact = QString());
    // A size as the field shows it: "" for 0 (no limit), "25 MiB" where that is exact, else bytes.
    static QString MessageSizeText(int bytes);
    // The field's text in bytes: a number with an optional unit (bytes, KiB, MiB, GiB, or kB, MB,
    // GB); empty or "No limit": 0. Throws EConfigError for anything else, or beyond 2 GiB - 1.
    static int MessageSizeNumber(const QString& text);
    // Writes every control back in its order; a port text that is not a whole number stops it at
    // that step with an error quoting the text, the values written before it staying written.
    // The encryption settings come next, a pass phrase written only when one was typed; then the
    // sign-in settings.
    void SaveTo(TConfig& config) const;

    // Closes with OK only when the two pass phrases agree, and a new one only once the user
    // confirmed that files stored in format 1 under the old one will no longer decrypt.
    void accept() override;

private:
    void chkImapSSLClick();
    void chkSMTPLoginClick();
    void chkSMTPReuseCredentialsClick();
    void cboAuthMethodChange();

    bool FImapServerEdited = false;
    // As loaded, so saving leaves unchanged sign-in settings (and the build's client ID) alone.
    QString FLoadedProvider;
    QString FLoadedClientId;
};
