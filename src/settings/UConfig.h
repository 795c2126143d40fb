#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class QSettings;
class TSecretStore;

// The user's server settings. Every property read or write is one complete access to the
// settings file, so nothing is cached and a value written is seen by the next read.
class TConfig {
public:
    // The per-user store; writes the defaults on the first run.
    TConfig();
    // An explicit settings file (tests, the CLI's --config); the user-name file sits beside it.
    // Either throws EConfigError naming the file (and the line) when the file exists but cannot be
    // read as settings or has no ImapServer (an empty file included); defaults are only for a
    // missing file.
    explicit TConfig(const QString& settingsFile);

    QString FilePath() const { return FFilePath; }

    // Keeps the secrets (SMTPPassword, ContainerPassphrase) there from now on instead of in the
    // file; a secret the store lacks is still read from the file, and writing one removes it
    // from the file. Null: the file, in protected form.
    void SetSecretStore(std::shared_ptr<TSecretStore> store);
    // The same, with the store opened only when a secret is first read or written or its place
    // asked for: a keychain is then never touched by what needs no secret. Null from the opener:
    // the file.
    using TSecretStoreOpener = std::function<std::shared_ptr<TSecretStore>()>;
    void SetSecretStoreOpener(TSecretStoreOpener opener);
    // Where the secrets live, for `config show`.
    QString SecretPlace() const;

    QString ImapServer() const;
    void SetImapServer(const QString& value);
    int ImapPort() const;
    void SetImapPort(int value);
    bool ImapSSL() const;
    void SetImapSSL(bool value);
    QString SMTPServer() const;
    void SetSMTPServer(const QString& value);
    int SMTPPort() const;
    void SetSMTPPort(int value);
    bool SMTPTLS() const;
    void SetSMTPTLS(bool value);
    bool SMTPRequiresLogin() const;
    void SetSMTPRequiresLogin(bool value);
    bool SMTPReuseCredentials() const;
    void SetSMTPReuseCredentials(bool value);
    QString SMTPUser() const;
    void SetSMTPUser(const QString& value);
    QString SMTPPassword() const;
    void SetSMTPPassword(const QString& value);

    QByteArray ContainerPassphrase() const;
    void SetContainerPassphrase(const QByteArray& value);
    // True while no pass phrase of the user's own is set: the shared default protects nothing
    // against anyone who has the program.
    bool UsesSharedPassphrase() const;
    // 1 or 2; throws EConfigError for any other stored value.
    int ContainerFormat() const;
    void SetContainerFormat(int value);
    // With ContainerFormat 2, whether downloads read format-1 files; false when absent.
    bool ReadFormat1() const;
    void SetReadFormat1(bool value);
    // Whether the window notifies the desktop of long transfers that end in the background.
    bool NotifyTransfers() const;
    void SetNotifyTransfers(bool value);
    // Whether listings of folders are cached between runs; true when absent.
    bool ListingCache() const;
    void SetListingCache(bool value);
    // The account's format-2 salt; the first call for an account draws it and stores it.
    QByteArray ContainerSalt(const QString& account);
    // "smtp" (the default) or "append"; throws EConfigError for anything else (UConfigUpload.cpp).
    QString UploadMethod() const;
    void SetUploadMethod(const QString& value);
    QString CaFile() const;
    void SetCaFile(const QString& value);
    int ConnectTimeout() const;
    void SetConnectTimeout(int seconds);
    int ReadTimeout() const;
    void SetReadTimeout(int seconds);
    int DeliveryTimeout() const;
    void SetDeliveryTimeout(int seconds);
    // Bytes; 0: no limit but the server's. Throws EConfigError for a negative stored value.
    int MaxMessageSize() const;
    void SetMaxMessageSize(int bytes);

    // The window as the user left it; empty when never saved (ConfigWindowState.cpp).
    QByteArray WindowGeometry() const;
    void SetWindowGeometry(const QByteArray& value);
    QByteArray SplitterState() const;
    void SetSplitterState(const QByteArray& value);
    QString FileListView() const; // "details" or "icons"
    void SetFileListView(const QString& value);
    QString FileListSort() const; // "size descending"; empty: the server's order
    void SetFileListSort(const QString& value);
    QString LastFolder() const; // a mailbox name
    void SetLastFolder(const QString& value);
    QString LastUploadDirectory() const;
    void SetLastUploadDirectory(const QString& value);
    QString LastDownloadDirectory() const;
    void SetLastDownloadDirectory(const QString& value);
    // "password" (the default) or "oauth2"; throws EConfigError for anything else.
    QString AuthMethod() const;
    void SetAuthMethod(const QString& value);
    bool UsesOAuth() const { return AuthMethod() == QLatin1String("oauth2"); }
    // google, microsoft or custom (the default). Setting google or microsoft writes that
    // provider's addresses and scopes; custom keeps what is there.
    QString OAuthProvider() const;
    void SetOAuthProvider(const QString& value);
    // Addresses: https, or http on a loopback address; anything else throws EConfigError, on
    // writing and on reading (a hand-edited file must not send a token elsewhere).
    QString OAuthAuthorizeUrl() const;
    void SetOAuthAuthorizeUrl(const QString& value);
    QString OAuthTokenUrl() const;
    void SetOAuthTokenUrl(const QString& value);
    QString OAuthDeviceUrl() const;
    void SetOAuthDeviceUrl(const QString& value);
    QString OAuthScopes() const;
    void SetOAuthScopes(const QString& value);
    // The stored value, else the one the build was configured with.
    QString OAuthClientId() const;
    void SetOAuthClientId(const QString& value);
    QString OAuthClientSecret() const;
    void SetOAuthClientSecret(const QString& value);
    // The account's refresh token, kept like the other secrets; empty: none. An empty value
    // removes it.
    QByteArray OAuthRefreshToken(const QString& account) const;
    void SetOAuthRefreshToken(const QString& account, const QByteArray& value);

    // Writes the eight server defaults, whether present or not.
    void WriteDefaults();

    // The remembered user name of the last successful login.
    QString UserNameFilePath() const { return FUserNameFile; }
    QString LoadUserName() const;
    void SaveUserName(const QString& userName) const;

private:
    QString ReadString(const char* name, const QString& fallback = QString()) const;
    int ReadInteger(const char* name) const;
    int ReadIntegerOr(const char* name, int fallback) const;
    bool ReadBoolean(const char* name) const;
    void Write(const char* name, const QVariant& value) const;
    void Remove(const char* name) const;
    TSecretStore* Secrets() const;
    QString ReadSecret(const char* name, const char* fileKey) const;
    void WriteSecret(const char* name, const char* fileKey, const QString& value);
    QString ReadOAuthUrl(const char* name) const;
    void WriteOAuthUrl(const char* name, const QString& value);

    QString FFilePath;
    QString FUserNameFile;
    mutable std::mutex FSecretsOpening; // the window's worker may need the first secret
    mutable std::shared_ptr<TSecretStore> FSecrets;
    mutable TSecretStoreOpener FOpenSecrets; // until the first use of a secret
};
