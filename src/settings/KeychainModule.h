#pragma once

#include <QByteArray>
#include <QString>

// The one entry of the keychain module (settings/keychain). QtKeychain and what it loads in turn
// (QtDBus, libdbus, libsystemd, libgcrypt) would cost every start of the program; in a module they
// are loaded only when a secret is first needed.
namespace KeychainModule {

enum class TJob { jbRead, jbWrite, jbRemove };
enum class TStatus { stDone, stNotFound, stFailed };

// Runs one job for the entry key of service and waits for its end. Read fills data, Write stores
// it; unless Done, error holds the keychain's own words.
using TRunJob = TStatus (*)(TJob job, const QString& service, const QString& key, QByteArray& data,
                            QString& error);

// The name the module exports TRunJob under.
constexpr char RunJobSymbol[] = "StowboxKeychainRunJob";

} // namespace KeychainModule
