#pragma once

#include "storage/TStorageOptions.h"

#include <QString>

class TConfig;
class TGmailStorageImpl;

// The SMTP login that goes with a login's credentials under the current settings.
struct TSmtpCredentials {
    QString User; // empty: no SMTP authentication
    QString Password;
};

// Off: none. On and reusing: the login's own. On otherwise: SMTPUser and SMTPPassword.
TSmtpCredentials SmtpCredentials(const TConfig& config, const QString& userName, const QString& password);

// When the container pass phrase is read: now, or by the engine when a transfer first needs it.
// Later only where the config outlives the engine's use and the engine runs on the config's
// thread (a keychain answers through that thread's event loop).
enum class TPassphraseRead { prNow, prOnFirstUse };

// $XDG_CACHE_HOME/stowbox (~/.cache/stowbox): where listings are cached.
QString ListingCacheDirectory();

// CaFile, the time-outs, the container pass phrase and format, and with format 2 the account's
// salt (drawn and stored at the account's first use), and the listing cache's directory unless the
// setting ListingCache turns it off.
TStorageOptions StorageOptions(TConfig& config, const QString& account,
                               TPassphraseRead passphrase = TPassphraseRead::prNow);

// Hands the settings, read now, and the login's credentials to the engine: options first, then
// Configure, which connects and makes sure the root exists when ensureRoot is true. Every front
// end configures the engine through here, so they all reach the same server the same way.
// Throws EConfigError for a setting that cannot be read or a port outside 1 to 65535, and
// whatever Configure throws.
void ApplyEngineSettings(TGmailStorageImpl& engine, TConfig& config, const QString& userName,
                         const QString& password, bool ensureRoot,
                         TPassphraseRead passphrase = TPassphraseRead::prNow);
