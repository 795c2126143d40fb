#pragma once

#include <QString>
#include <QVariant>

class QSettings;

// The user's server settings. Every property read or write is one complete access to the
// settings file, so nothing is cached and a value written is seen by the next read.
class TConfig {
public:
    // The per-user store; writes the defaults on the first run.
    TConfig();
    // An explicit settings file (tests, the CLI's --config); the user-name file sits beside it.
    // Either throws EConfigError naming the file and line when the file exists but cannot be read
    // as settings; defaults are only for a missing file or a missing ImapServer.
    explicit TConfig(const QString& settingsFile);

    QString FilePath() const { return FFilePath; }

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
    QString CaFile() const;
    void SetCaFile(const QString& value);
    int ConnectTimeout() const;
    void SetConnectTimeout(int seconds);
    int ReadTimeout() const;
    void SetReadTimeout(int seconds);
    int DeliveryTimeout() const;
    void SetDeliveryTimeout(int seconds);

    // Writes the eight server defaults, whether present or not.
    void WriteDefaults();

    // The remembered user name of the last successful login.
    QString UserNameFilePath() const { return FUserNameFile; }
    QString LoadUserName() const;
    void SaveUserName(const QString& userName) const;

private:
    void EnsureDefaults();
    QString ReadString(const char* name, const QString& fallback = QString()) const;
    int ReadInteger(const char* name) const;
    int ReadIntegerOr(const char* name, int fallback) const;
    bool ReadBoolean(const char* name) const;
    void Write(const char* name, const QVariant& value) const;

    QString FFilePath;
    QString FUserNameFile;
};
