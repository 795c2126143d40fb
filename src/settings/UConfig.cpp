/*
 * Keeps the program's settings in an INI file and its secrets in a secret store or, without one,
 * in the same file in protected form. Construction either checks an existing file or writes the
 * defaults. After that each getter and setter opens the file anew through the Read and Write
 * helpers, so TConfig holds no copy of a setting. Secrets() opens the store on first need, and the
 * secret getters and setters go through it; the store and its pending opener are the shared state,
 * guarded by one mutex.
 */
#include "settings/UConfig.h"

#include "BuildSettings.h"
#include "crypto/ContainerFormat2.h"
#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsProtection.h"
#include "settings/TSecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The QSettings object serves only to ask Qt for the per-user path; the values themselves are read
// and written as INI.
QString PerUserSettingsPath() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SettingsKeys::Organization,
                     SettingsKeys::Application)
        .fileName();
}

// The program's own directory when it can be written, else beside the settings file.
QString DefaultUserNameFile(const QString& settingsFile) {
    // applicationDirPath needs an application object, so without one the name goes beside the
    // settings file.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (QFileInfo(dir).isWritable())
            return QDir(dir).filePath(SettingsKeys::UserNameFileName);
    }
    return QFileInfo(settingsFile).dir().filePath(SettingsKeys::UserNameFileName);
}

// Creates the file readable by its owner only before QSettings first writes it, so the
// protected password is never briefly world-readable.
void EnsurePrivateFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return;
    QDir().mkpath(info.absolutePath());
    QFile file(path);
    // NewOnly makes the open fail if the file has appeared since the check above, so existing
    // settings are never truncated. A failure is not reported here; Write checks the status after
    // its sync.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
        file.close();
}

// What QSettings would read past silently: a file it cannot open, bytes that are not UTF-8 text,
// control characters, a line that is neither "[section]", "key=value", blank nor a comment, a
// last line cut short (QSettings ends every line it writes), and a file without ImapServer (empty
// or cut before it), which the defaults would turn into a login at the default provider.
void RequireReadableSettings(const QString& path) {
    QFile file(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigError(
            QCoreApplication::translate("Stowbox",
                                        "Cannot read the settings file %1: %2. Nothing was changed or sent.")
                .arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Builds the error without throwing it, so each check below stays a plain throw. Line numbers
    // count from 1, hence i + 1 at the calls.
    const auto damaged = [&](qsizetype line, const QString& why) {
        return EConfigError(QCoreApplication::translate(
                                "Stowbox", "The settings file %1 is damaged at line %2: %3. Repair or remove "
                                           "it; nothing was changed or sent.")
                                .arg(shown)
                                .arg(line)
                                .arg(why));
    };
    // A file that ends in a line break yields an empty last piece: "a=1\n" splits into "a=1" and
    // "". An empty file yields one empty piece, passes the loop and is caught by the ImapServer
    // check after it.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Removed before the control character test, which would otherwise refuse every line of a
        // file with CRLF endings.
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(line);
        if (decoder.hasError())
            throw damaged(i + 1, QCoreApplication::translate("Stowbox", "it is not UTF-8 text"));
        if (std::any_of(text.begin(), text.end(),
                        [](QChar c) { return (c < u' ' && c != u'\t') || c == u'\x7f'; }))
            throw damaged(i + 1, QCoreApplication::translate("Stowbox", "it holds control characters"));
        const QString t = text.trimmed();
        // The equals sign must come after at least one character: "a=" passes as an empty value,
        // while "=5" has no key and is refused.
        const bool understood = t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') ||
                                (t.startsWith(u'[') && t.endsWith(u']')) || t.indexOf(u'=') > 0;
        if (!understood)
            throw damaged(i + 1, QCoreApplication::translate("Stowbox", "it is not \"key=value\""));
        // Only a piece with no line break after it can be last and not empty. For "a=1\nb=2" that
        // is "b=2", whose value may be incomplete although it looks well formed.
        if (i == lines.size() - 1 && !line.isEmpty())
            throw damaged(i + 1, QCoreApplication::translate(
                                     "Stowbox", "the line is cut short (no line break ends it)"));
    }
    // Tests presence only. Other settings are not required here; a missing port or flag comes to
    // light when ReadInteger is asked for it.
    if (!QSettings(path, QSettings::IniFormat).contains(SettingsKeys::ImapServer))
        throw EConfigError(
            QCoreApplication::translate("Stowbox",
                                        "The settings file %1 is damaged: %2. Repair or remove it; nothing "
                                        "was changed or sent.")
                .arg(shown, bytes.isEmpty()
                                ? QCoreApplication::translate("Stowbox", "it is empty")
                                : QCoreApplication::translate("Stowbox", "it has no ImapServer setting")));
}

// expected: marked for translation.
QString TypeError(const char* name, const QString& file, const char* expected) {
    // One arg call fills all three places in a single pass, so a "%3" inside the file's path is
    // not taken for a placeholder.
    return QCoreApplication::translate("Stowbox", "The setting \"%1\" in %2 is missing or is not %3.")
        .arg(QLatin1String(name), QDir::toNativeSeparators(file),
             QCoreApplication::translate("Stowbox", expected));
}

} // namespace

// The delegated constructor has already checked or created the settings file and put the user-name
// file beside it; only that second path is replaced here.
TConfig::TConfig() : TConfig(PerUserSettingsPath()) {
    FUserNameFile = DefaultUserNameFile(FFilePath);
}

// FUserNameFile is computed from FFilePath, so FFilePath must stay declared before it in the
// class. The path is made absolute so a later change of working directory does not move the
// settings.
TConfig::TConfig(const QString& settingsFile)
    : FFilePath(QFileInfo(settingsFile).absoluteFilePath()),
      FUserNameFile(QFileInfo(FFilePath).dir().filePath(SettingsKeys::UserNameFileName)) {
    // Only a new store gets the defaults; an existing one must be whole.
    if (QFileInfo::exists(FFilePath))
        RequireReadableSettings(FFilePath);
    else
        WriteDefaults();
}

// The ports and flags must be written because their getters use ReadInteger, which throws for an
// absent key. Settings read through ReadIntegerOr are left out and take their default on reading.
void TConfig::WriteDefaults() {
    Write(SettingsKeys::ImapServer, QString::fromUtf8(BuildSettings::DefaultImapHost));
    Write(SettingsKeys::SMTPServer, QString::fromUtf8(BuildSettings::DefaultSmtpHost));
    Write(SettingsKeys::ImapPort, SettingsKeys::DefaultImapPort);
    Write(SettingsKeys::SMTPPort, SettingsKeys::DefaultSmtpPort);
    Write(SettingsKeys::ImapSSL, 1);
    Write(SettingsKeys::SMTPTLS, 1);
    Write(SettingsKeys::SMTPReuseCredentials, 1);
    Write(SettingsKeys::SMTPRequiresLogin, 1);
}

QString TConfig::ReadString(const char* name, const QString& fallback) const {
    QSettings settings(FFilePath, QSettings::IniFormat);
    const QVariant value = settings.value(name);
    if (!value.isValid())
        return fallback;
    // QSettings turns an unquoted comma into a list, so a line such as CaFile=a,b arrives as a
    // QStringList. It is refused here, because toString would make it an empty text and so the
    // fallback.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        throw EConfigError(TypeError(name, FFilePath, QT_TRANSLATE_NOOP("Stowbox", "a text")),
                           TErrorKind::ekFormat);
    QString text = value.toString();
    // The INI format can escape a zero character, which the check of the raw bytes does not see.
    // The text ends at the first one, and if nothing stands before it the fallback applies.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text.isEmpty() ? fallback : text;
}

int TConfig::ReadInteger(const char* name) const {
    QSettings settings(FFilePath, QSettings::IniFormat);
    const QVariant value = settings.value(name);
    bool ok = false;
    qlonglong number = 0;
    // Values parsed from the file are strings, while one set through QSettings in this process may
    // still be a number, so both forms are accepted. An absent key has neither type, leaves ok
    // false and throws below.
    if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().toLongLong(&ok);
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        number = value.toLongLong(&ok);
    // Parsing as 64 bits first lets 3000000000 be refused as out of range instead of wrapping to a
    // negative number.
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw EConfigError(TypeError(name, FFilePath, QT_TRANSLATE_NOOP("Stowbox", "a whole number")),
                           TErrorKind::ekFormat);
    return static_cast<int>(number);
}

int TConfig::ReadIntegerOr(const char* name, int fallback) const {
    // Only absence gives the fallback. A key that is present but holds no whole number still
    // throws from ReadInteger.
    if (!QSettings(FFilePath, QSettings::IniFormat).contains(name))
        return fallback;
    return ReadInteger(name);
}

bool TConfig::ReadBoolean(const char* name) const {
    return ReadInteger(name) != 0;
}

// Const because it changes the file and no member. The order matters: the file is created private
// first, then QSettings writes to it, and the permissions are set again at the end.
void TConfig::Write(const char* name, const QVariant& value) const {
    EnsurePrivateFile(FFilePath);
    QSettings settings(FFilePath, QSettings::IniFormat);
    settings.setValue(name, value);
    // setValue changes only memory; the write happens in sync, so the status means something only
    // after it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EConfigError(
            QCoreApplication::translate("Stowbox", "The setting \"%1\" could not be written to %2.")
                .arg(QLatin1String(name), QDir::toNativeSeparators(FFilePath)));
    // Also narrows a file that already existed with wider permissions, which EnsurePrivateFile
    // leaves as it is.
    QFile::setPermissions(FFilePath, OwnerOnly);
}

QString TConfig::ImapServer() const {
    return ReadString(SettingsKeys::ImapServer);
}
void TConfig::SetImapServer(const QString& value) {
    Write(SettingsKeys::ImapServer, value);
}
int TConfig::ImapPort() const {
    return ReadInteger(SettingsKeys::ImapPort);
}
void TConfig::SetImapPort(int value) {
    Write(SettingsKeys::ImapPort, value);
}
bool TConfig::ImapSSL() const {
    return ReadBoolean(SettingsKeys::ImapSSL);
}
void TConfig::SetImapSSL(bool value) {
    // Flags are stored as 1 or 0, not as a bool: QSettings would write "true", which ReadInteger
    // refuses. The other flag setters do the same.
    Write(SettingsKeys::ImapSSL, value ? 1 : 0);
}
QString TConfig::SMTPServer() const {
    return ReadString(SettingsKeys::SMTPServer);
}
void TConfig::SetSMTPServer(const QString& value) {
    Write(SettingsKeys::SMTPServer, value);
}
int TConfig::SMTPPort() const {
    return ReadInteger(SettingsKeys::SMTPPort);
}
void TConfig::SetSMTPPort(int value) {
    Write(SettingsKeys::SMTPPort, value);
}
bool TConfig::SMTPTLS() const {
    return ReadBoolean(SettingsKeys::SMTPTLS);
}
void TConfig::SetSMTPTLS(bool value) {
    Write(SettingsKeys::SMTPTLS, value ? 1 : 0);
}
bool TConfig::SMTPRequiresLogin() const {
    return ReadBoolean(SettingsKeys::SMTPRequiresLogin);
}
void TConfig::SetSMTPRequiresLogin(bool value) {
    Write(SettingsKeys::SMTPRequiresLogin, value ? 1 : 0);
}
bool TConfig::SMTPReuseCredentials() const {
    return ReadBoolean(SettingsKeys::SMTPReuseCredentials);
}
void TConfig::SetSMTPReuseCredentials(bool value) {
    Write(SettingsKeys::SMTPReuseCredentials, value ? 1 : 0);
}
QString TConfig::SMTPUser() const {
    return ReadString(SettingsKeys::SMTPUser);
}
void TConfig::SetSMTPUser(const QString& value) {
    Write(SettingsKeys::SMTPUser, value);
}

void TConfig::Remove(const char* name) const {
    QSettings settings(FFilePath, QSettings::IniFormat);
    // An absent key ends the call before anything is written, so callers may remove a key without
    // knowing whether it was set.
    if (!settings.contains(name))
        return;
    settings.remove(name);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw EConfigError(
            QCoreApplication::translate("Stowbox", "The setting \"%1\" could not be removed from %2.")
                .arg(QLatin1String(name), QDir::toNativeSeparators(FFilePath)));
}

void TConfig::SetSecretStore(std::shared_ptr<TSecretStore> store) {
    const std::lock_guard lock(FSecretsOpening);
    FSecrets = std::move(store);
    // A pending opener is dropped, or the next call of Secrets would replace the store just given.
    // A null store sends secrets to the file.
    FOpenSecrets = nullptr;
}

void TConfig::SetSecretStoreOpener(TSecretStoreOpener opener) {
    const std::lock_guard lock(FSecretsOpening);
    // The old store is let go at once, but the new one is opened only by the next call of Secrets.
    FSecrets.reset();
    FOpenSecrets = std::move(opener);
}

// An opener that throws is asked again next time.
TSecretStore* TConfig::Secrets() const {
    // The lock is held while the opener runs, so threads that need a secret at the same time wait
    // and share one store.
    const std::lock_guard lock(FSecretsOpening);
    if (FOpenSecrets) {
        FSecrets = FOpenSecrets();
        // Cleared after the opener has returned, whether it gave a store or null. Null is thus
        // remembered, and the file is used until a setter above is called.
        FOpenSecrets = nullptr;
    }
    // The config keeps ownership. The pointer is sure to stay valid only until the store is
    // replaced, so callers use it at once and do not keep it.
    return FSecrets.get();
}

QString TConfig::SecretPlace() const {
    // Asking for the place opens the store if that has not happened yet, so this can wait for the
    // keychain or throw.
    const TSecretStore* secrets = Secrets();
    return secrets ? secrets->Place() : QStringLiteral("the settings file, in protected form");
}

// The store's value first, then the file's protected one. Empty: not set.
QString TConfig::ReadSecret(const char* name, const char* fileKey) const {
    if (TSecretStore* secrets = Secrets()) {
        // Only nullopt leads on to the file, which finds a secret saved there before a store was
        // in use. An empty stored value is returned as it is, and a failing store throws instead
        // of falling back.
        if (const std::optional<QByteArray> value = secrets->Read(QLatin1String(name)))
            return QString::fromUtf8(*value);
    }
    return UnprotectSettingText(ReadString(fileKey));
}

// An empty value removes the secret.
void TConfig::WriteSecret(const char* name, const char* fileKey, const QString& value) {
    if (TSecretStore* secrets = Secrets()) {
        if (value.isEmpty())
            secrets->Remove(QLatin1String(name));
        else
            secrets->Write(QLatin1String(name), value.toUtf8());
        // Comes after the store has accepted the change: if that throws, the file's copy survives.
        // Without this step a removed secret would return, since ReadSecret falls back to the
        // file.
        Remove(fileKey);
    } else if (value.isEmpty()) {
        Remove(fileKey);
    } else {
        Write(fileKey, ProtectSettingText(value));
    }
}

QString TConfig::SMTPPassword() const {
    return ReadSecret(SettingsKeys::SMTPPassword, SettingsKeys::SMTPFlag);
}

void TConfig::SetSMTPPassword(const QString& value) {
    WriteSecret(SettingsKeys::SMTPPassword, SettingsKeys::SMTPFlag, value);
}

// The stored one, else one an older version kept in the clear, else the shared default.
QByteArray TConfig::ContainerPassphrase() const {
    QString value = ReadSecret(SettingsKeys::ContainerPassphrase, SettingsKeys::ContainerFlag);
    // The clear text is consulted only when neither the store nor the protected form gave a value,
    // so it never overrides a newer pass phrase.
    if (value.isEmpty())
        value = ReadString(SettingsKeys::ContainerPassphrase,
                           QString::fromUtf8(BuildSettings::DefaultContainerPassphrase));
    return value.toUtf8();
}

// The shared default is stored as nothing, so it stays the default.
void TConfig::SetContainerPassphrase(const QByteArray& value) {
    // An empty value ends the same way as the shared default: WriteSecret gets an empty text and
    // removes what was stored.
    const bool shared = value == QByteArray(BuildSettings::DefaultContainerPassphrase);
    WriteSecret(SettingsKeys::ContainerPassphrase, SettingsKeys::ContainerFlag,
                shared ? QString() : QString::fromUtf8(value));
    // Done last, so a failed store leaves the old pass phrase readable. It is needed for the
    // return to the default too, because ContainerPassphrase prefers a clear text to the default.
    Remove(SettingsKeys::ContainerPassphrase); // never again in the clear
}

bool TConfig::UsesSharedPassphrase() const {
    // Compares the pass phrase in effect, so one typed in that equals the default counts as
    // shared. It reads the secret and can therefore open the store or throw.
    return ContainerPassphrase() == QByteArray(BuildSettings::DefaultContainerPassphrase);
}

int TConfig::ContainerFormat() const {
    const int format = ReadIntegerOr(SettingsKeys::ContainerFormat, SettingsKeys::DefaultContainerFormat);
    // A stored 3 is an error and does not fall back to the default, so a mistyped format cannot
    // silently change what is written.
    if (format != 1 && format != 2)
        throw EConfigError(
            TypeError(SettingsKeys::ContainerFormat, FFilePath, QT_TRANSLATE_NOOP("Stowbox", "1 or 2")));
    return format;
}

void TConfig::SetContainerFormat(int value) {
    // Refused before the write, so this setter cannot store a number that the getter would then
    // reject.
    if (value != 1 && value != 2)
        throw EConfigError(
            QCoreApplication::translate("Stowbox", "The container format is 1 or 2, not %1.").arg(value));
    Write(SettingsKeys::ContainerFormat, value);
}

bool TConfig::ReadFormat1() const {
    return ReadIntegerOr(SettingsKeys::ReadFormat1, 0) != 0;
}

void TConfig::SetReadFormat1(bool value) {
    Write(SettingsKeys::ReadFormat1, value ? 1 : 0);
}

bool TConfig::NotifyTransfers() const {
    // WriteDefaults does not store this key, so a new file has notifications on until they are set
    // to 0.
    return ReadIntegerOr(SettingsKeys::NotifyTransfers, 1) != 0;
}

void TConfig::SetNotifyTransfers(bool value) {
    Write(SettingsKeys::NotifyTransfers, value ? 1 : 0);
}

bool TConfig::ListingCache() const {
    // On when absent, like NotifyTransfers; any number but 0 keeps it on.
    return ReadIntegerOr(SettingsKeys::ListingCache, 1) != 0;
}

void TConfig::SetListingCache(bool value) {
    Write(SettingsKeys::ListingCache, value ? 1 : 0);
}

// A salt that cannot be read is an error, never replaced: files already stored need it.
QByteArray TConfig::ContainerSalt(const QString& account) {
    // encrypt before any login has no account; it gets a salt of its own.
    const QString owner = account.isEmpty() ? QStringLiteral("(no account)") : account.toLower();
    // Encoding keeps the account a single key: "A/B" becomes ContainerSalts/a%2Fb, where a bare
    // slash would open a further group in QSettings. Lower case lets different spellings of one
    // account share its salt.
    const QString key = QLatin1String(SettingsKeys::ContainerSalts) + u'/' +
                        QString::fromLatin1(QUrl::toPercentEncoding(owner));
    // The read and write helpers take a char pointer, so this array must live as long as the name
    // is in use. The encoded key is plain ASCII.
    const QByteArray name = key.toUtf8();
    const QString stored = ReadString(name.constData());
    if (stored.isEmpty()) {
        const QByteArray salt = NewContainerSalt();
        // Stored before it is returned: if the write throws, the caller never gets a salt that
        // would be lost for later reading.
        Write(name.constData(), QString::fromLatin1(salt.toBase64()));
        return salt;
    }
    // Strict decoding, because the default mode skips characters outside the alphabet and could
    // yield different bytes without an error. Sixteen bytes take 24 characters of base64, padding
    // included.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != ContainerFormat2::SaltBytes)
        throw EConfigError(TypeError(name.constData(), FFilePath,
                                     QT_TRANSLATE_NOOP("Stowbox", "a salt of 16 bytes in base64")));
    return decoded.decoded;
}

QString TConfig::CaFile() const {
    return ReadString(SettingsKeys::CaFile);
}
void TConfig::SetCaFile(const QString& value) {
    Write(SettingsKeys::CaFile, value);
}
int TConfig::ConnectTimeout() const {
    // An absent key gives 30 seconds; the other two time-outs work alike with 120 each.
    return ReadIntegerOr(SettingsKeys::ConnectTimeout, SettingsKeys::DefaultConnectTimeout);
}
void TConfig::SetConnectTimeout(int seconds) {
    Write(SettingsKeys::ConnectTimeout, seconds);
}
int TConfig::ReadTimeout() const {
    return ReadIntegerOr(SettingsKeys::ReadTimeout, SettingsKeys::DefaultReadTimeout);
}
void TConfig::SetReadTimeout(int seconds) {
    Write(SettingsKeys::ReadTimeout, seconds);
}
int TConfig::DeliveryTimeout() const {
    return ReadIntegerOr(SettingsKeys::DeliveryTimeout, SettingsKeys::DefaultDeliveryTimeout);
}
void TConfig::SetDeliveryTimeout(int seconds) {
    Write(SettingsKeys::DeliveryTimeout, seconds);
}
int TConfig::MaxMessageSize() const {
    const int bytes = ReadIntegerOr(SettingsKeys::MaxMessageSize, SettingsKeys::DefaultMaxMessageSize);
    // Checked on reading so that a value edited into the file is caught as well: -1 throws, while
    // 0 passes and means no limit.
    if (bytes < 0)
        throw EConfigError(
            QCoreApplication::translate(
                "Stowbox", "The setting \"%1\" in %2 is %3, not a number of bytes (0 for no limit).")
                .arg(QLatin1String(SettingsKeys::MaxMessageSize), QDir::toNativeSeparators(FFilePath))
                .arg(bytes),
            TErrorKind::ekFormat);
    return bytes;
}
void TConfig::SetMaxMessageSize(int bytes) {
    Write(SettingsKeys::MaxMessageSize, bytes);
}

QString TConfig::LoadUserName() const {
    // No file means no name remembered yet, which is an empty result and not an error.
    if (!QFileInfo::exists(FUserNameFile))
        return QString();
    QSettings file(FUserNameFile, QSettings::IniFormat);
    // The limit is applied on loading, whatever the file holds: of a name of 3000 characters the
    // first 2047 are returned.
    return file.value(SettingsKeys::UserNameKey).toString().left(SettingsKeys::UserNameMaxLength);
}

void TConfig::SaveUserName(const QString& userName) const {
    QSettings file(FUserNameFile, QSettings::IniFormat);
    file.setValue(SettingsKeys::UserNameKey, userName); // keys outside a group live in [General]
    // As in Write, the status is checked after sync has tried the actual write.
    file.sync();
    if (file.status() != QSettings::NoError)
        throw EConfigError(QCoreApplication::translate("Stowbox", "The user name could not be saved to %1.")
                               .arg(QDir::toNativeSeparators(FUserNameFile)));
}
