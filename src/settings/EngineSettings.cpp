/*
 * Translates the stored settings into the structures the storage engine takes.
 * ApplyEngineSettings() is the full path: it sets the options from StorageOptions(), picks the
 * SMTP login with SmtpCredentials(), then fills the account and configures the engine. Port
 * numbers are checked on the way, and a bad one ends the call with EConfigError.
 */
#include "settings/EngineSettings.h"

#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"
#include "storage/TAccountSettings.h"
#include "storage/UGMailStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// A stored port the engine's 16 bits cannot carry would otherwise wrap to some other port.
quint16 Port(int value, const char* name, const TConfig& config) {
    // Without this check 66529 would become 993, since 66529 - 65536 = 993.
    if (value < 1 || value > 65535)
        throw EConfigError(QCoreApplication::translate(
                               "Stowbox", "The setting \"%1\" in %2 is %3, not a port from 1 to 65535.")
                               .arg(QLatin1String(name), QDir::toNativeSeparators(config.FilePath()))
                               .arg(value));
    return static_cast<quint16>(value);
}

} // namespace

// The generic cache location does not depend on the application's name, so programs with different
// names share this folder. Only the path is built; nothing is created.
QString ListingCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/stowbox");
}

TSmtpCredentials SmtpCredentials(const TConfig& config, const QString& userName, const QString& password) {
    // The order matters: a server without login gets empty credentials even if reuse is also set.
    // The separate SMTP user and password are read only when neither case applies.
    if (!config.SMTPRequiresLogin())
        return {};
    if (config.SMTPReuseCredentials())
        return {userName, password};
    return {config.SMTPUser(), config.SMTPPassword()};
}

TStorageOptions StorageOptions(TConfig& config, const QString& account, TPassphraseRead passphrase) {
    TStorageOptions options;
    options.CaFile = config.CaFile();
    options.ConnectTimeout = config.ConnectTimeout();
    options.ReadTimeout = config.ReadTimeout();
    options.DeliveryTimeout = config.DeliveryTimeout();
    // Any value other than the one for append, an unknown one included, selects SMTP.
    options.UploadMethod = config.UploadMethod() == QLatin1String(SettingsKeys::UploadByAppend)
                               ? TUploadMethod::umAppend
                               : TUploadMethod::umSmtp;
    options.MaxMessageSize = config.MaxMessageSize();
    // Either the passphrase is read at once, or the engine gets a function that reads it when
    // called. That function holds config by reference, so config must outlive the options and
    // their copies.
    if (passphrase == TPassphraseRead::prNow)
        options.ContainerPassphrase = config.ContainerPassphrase();
    else
        options.ContainerPassphraseSource = [&config] { return config.ContainerPassphrase(); };
    options.ContainerFormat = config.ContainerFormat();
    options.ReadFormat1 = config.ReadFormat1();
    if (config.ListingCache())
        options.ListingCacheDir = ListingCacheDirectory();
    // Only writers need the salt; readers take it from each container's header.
    if (options.ContainerFormat == 2)
        options.ContainerSalt = config.ContainerSalt(account);
    return options;
}

void ApplyEngineSettings(TGmailStorageImpl& engine, TConfig& config, const QString& userName,
                         const QString& password, bool ensureRoot, TPassphraseRead passphrase) {
    // The user name also serves as the account whose container salt is looked up.
    engine.SetOptions(StorageOptions(config, userName, passphrase));
    const TSmtpCredentials smtp = SmtpCredentials(config, userName, password);
    TAccountSettings account;
    account.ImapHost = config.ImapServer();
    account.ImapPort = Port(config.ImapPort(), SettingsKeys::ImapPort, config);
    account.ImapTls = config.ImapSSL();
    account.ImapUser = userName;
    account.ImapPassword = password;
    account.SmtpHost = config.SMTPServer();
    // Both ports are checked whatever the upload method, and before Configure(), so the engine
    // never receives an account with a port out of range.
    account.SmtpPort = Port(config.SMTPPort(), SettingsKeys::SMTPPort, config);
    account.SmtpTls = config.SMTPTLS();
    account.SmtpUser = smtp.User;
    account.SmtpPassword = smtp.Password;
    engine.Configure(account, ensureRoot);
}
