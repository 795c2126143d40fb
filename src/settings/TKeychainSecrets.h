#pragma once

#include "settings/TSecretStore.h"

#include <memory>

// The desktop's keychain (Secret Service or KWallet) through QtKeychain. Entries belong to the
// service "Stowbox" and are named after the settings file and the secret, so two settings files
// never share one. Each call waits for the keychain's answer; it needs a QCoreApplication.
class TKeychainSecrets : public TSecretStore {
public:
    // A store when a keychain answers, else null. scope: the settings file's path.
    static std::unique_ptr<TKeychainSecrets> IfAvailable(const QString& scope);

    QString Place() const override;
    std::optional<QByteArray> Read(const QString& name) override;
    void Write(const QString& name, const QByteArray& value) override;
    void Remove(const QString& name) override;

private:
    explicit TKeychainSecrets(const QString& scope) : FScope(scope) {}
    QString Key(const QString& name) const { return FScope + u'/' + name; }

    QString FScope;
};

class TConfig;

// Keeps the config's secrets in the desktop's keychain when one answers; else they stay in the file.
// The keychain is first asked when a secret is first needed, not now.
void UseDesktopKeychain(TConfig& config);
