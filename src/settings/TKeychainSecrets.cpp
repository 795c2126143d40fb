/*
 * Keeps secrets in the desktop's keychain by way of a module loaded at run time. Each operation
 * builds its entry key, passes through RunJob to the function LoadModule resolved, and turns the
 * returned status into a value, nullopt or an EConfigError. UseDesktopKeychain only installs an
 * opener, so loading and the first keychain request happen when the config first needs a secret.
 */
#include "settings/TKeychainSecrets.h"

#include "settings/EConfigError.h"
#include "settings/KeychainModule.h"
#include "settings/SettingsKeys.h"
#include "settings/UConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

using namespace KeychainModule;

namespace {

// Where an installation puts it, relative to the program, first; else where the build put it.
// Loaded once and kept.
TRunJob LoadModule() {
    // Threads that arrive during the first load wait for it. Its outcome is final, failure
    // included: later calls do not search again.
    static std::once_flag once;
    static TRunJob runJob = nullptr;
    static QString problem;
    std::call_once(once, [] {
        const QString built = QStringLiteral(STOWBOX_KEYCHAIN_MODULE);
        QStringList candidates;
        // applicationDirPath needs an application object; without one only the build's path is
        // tried.
        if (QCoreApplication::instance())
            candidates << QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                              .filePath(QStringLiteral(STOWBOX_KEYCHAIN_MODULE_INSTALLED)));
        candidates << built;
        for (const QString& path : candidates) {
            if (!QFileInfo::exists(path))
                continue;
            // Destroying a QLibrary does not unload the library, so the resolved pointer outlives
            // this object.
            QLibrary library(path);
            runJob = reinterpret_cast<TRunJob>(library.resolve(RunJobSymbol));
            if (runJob)
                return;
            problem = library.errorString();
        }
        if (problem.isEmpty())
            problem = QCoreApplication::translate("Stowbox", "no file at %1")
                          .arg(QDir::toNativeSeparators(
                              candidates.join(QCoreApplication::translate("Stowbox", " or "))));
    });
    // Thrown outside call_once, because an exception inside would leave the flag unset and repeat
    // the search.
    if (!runJob)
        throw EConfigError(
            QCoreApplication::translate("Stowbox",
                                        "The desktop's keychain cannot be reached: Stowbox's keychain module "
                                        "could not be loaded (%1). Reinstall Stowbox.")
                .arg(problem));
    return runJob;
}

TStatus RunJob(TJob job, const QString& key, QByteArray& data, QString& error) {
    return LoadModule()(job, QString::fromLatin1(SettingsKeys::Application), key, data, error);
}

// text: a whole sentence marked for translation, %1 the keychain's error.
EConfigError Failure(const char* text, const QString& error) {
    return EConfigError(QCoreApplication::translate("Stowbox", text).arg(error));
}

} // namespace

// A read of an entry that cannot exist tells a keychain that answers from none at all.
std::unique_ptr<TKeychainSecrets> TKeychainSecrets::IfAvailable(const QString& scope) {
    std::unique_ptr<TKeychainSecrets> store(new TKeychainSecrets(scope));
    QByteArray data;
    QString error;
    // stNotFound is the expected answer and proves the keychain works. A module that cannot be
    // loaded throws from RunJob instead of giving null.
    if (RunJob(TJob::jbRead, store->Key(QStringLiteral("probe")), data, error) == TStatus::stFailed)
        return nullptr;
    return store;
}

QString TKeychainSecrets::Place() const {
    return QStringLiteral("the desktop's keychain");
}

std::optional<QByteArray> TKeychainSecrets::Read(const QString& name) {
    QByteArray data;
    QString error;
    switch (RunJob(TJob::jbRead, Key(name), data, error)) {
    // Not an error: TConfig::ReadSecret then looks in the settings file.
    case TStatus::stNotFound:
        return std::nullopt;
    case TStatus::stFailed:
        throw Failure(
            QT_TRANSLATE_NOOP("Stowbox", "The desktop's keychain could not read a Stowbox secret: %1"),
            error);
    case TStatus::stDone:
        break;
    }
    return data;
}

void TKeychainSecrets::Write(const QString& name, const QByteArray& value) {
    // RunJob takes a modifiable reference for every job, so the caller's value is copied.
    QByteArray data = value;
    QString error;
    if (RunJob(TJob::jbWrite, Key(name), data, error) != TStatus::stDone)
        throw Failure(
            QT_TRANSLATE_NOOP("Stowbox", "The desktop's keychain could not store a Stowbox secret: %1"),
            error);
}

void TKeychainSecrets::Remove(const QString& name) {
    QByteArray data;
    QString error;
    // An entry that was not there counts as removed, so TConfig::WriteSecret can clear a secret
    // without looking for it first.
    if (RunJob(TJob::jbRemove, Key(name), data, error) == TStatus::stFailed)
        throw Failure(
            QT_TRANSLATE_NOOP("Stowbox", "The desktop's keychain could not remove a Stowbox secret: %1"),
            error);
}

void UseDesktopKeychain(TConfig& config) {
    // The path is captured by value, so the opener holds no reference to the config. A null result
    // leaves the secrets in the file.
    config.SetSecretStoreOpener([scope = config.FilePath()]() -> std::shared_ptr<TSecretStore> {
        return TKeychainSecrets::IfAvailable(scope);
    });
}
