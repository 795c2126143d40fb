#include "settings/TKeychainSecrets.h"

#include "settings/EConfigError.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs the job to its end; QtKeychain only reports through its signal.
void RunJob(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // a secret is never written to a plain file behind our back
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

EConfigError Failure(const char* what, const QKeychain::Job& job) {
    return EConfigError(QStringLiteral("The desktop's keychain could not %1 a Stowbox secret: %2")
                            .arg(QLatin1String(what), job.errorString()));
}

} // namespace

// A read of an entry that cannot exist tells a keychain that answers from none at all.
std::unique_ptr<TKeychainSecrets> TKeychainSecrets::IfAvailable(const QString& scope) {
    std::unique_ptr<TKeychainSecrets> store(new TKeychainSecrets(scope));
    QKeychain::ReadPasswordJob probe(QString::fromLatin1(SettingsKeys::Application));
    probe.setKey(store->Key(QStringLiteral("probe")));
    RunJob(probe);
    if (probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound)
        return store;
    return nullptr;
}

QString TKeychainSecrets::Place() const {
    return QStringLiteral("the desktop's keychain");
}

std::optional<QByteArray> TKeychainSecrets::Read(const QString& name) {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(SettingsKeys::Application));
    job.setKey(Key(name));
    RunJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw Failure("read", job);
    return job.binaryData();
}

void TKeychainSecrets::Write(const QString& name, const QByteArray& value) {
    QKeychain::WritePasswordJob job(QString::fromLatin1(SettingsKeys::Application));
    job.setKey(Key(name));
    job.setBinaryData(value);
    RunJob(job);
    if (job.error() != QKeychain::NoError)
        throw Failure("store", job);
}

void TKeychainSecrets::Remove(const QString& name) {
    QKeychain::DeletePasswordJob job(QString::fromLatin1(SettingsKeys::Application));
    job.setKey(Key(name));
    RunJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw Failure("remove", job);
}

void UseDesktopKeychain(TConfig& config) {
    config.SetSecretStoreOpener([scope = config.FilePath()]() -> std::shared_ptr<TSecretStore> {
        return TKeychainSecrets::IfAvailable(scope);
    });
}
