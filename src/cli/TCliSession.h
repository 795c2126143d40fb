#pragma once

#include "storage/TStorageEngine.h"

#include <QString>

#include <functional>
#include <memory>

class EStowboxError;
class TCliContext;
class TOAuthTokens;

// One engine command of the CLI: the login's credentials, the engine configured from the
// settings, and failures turned into what the user can act on.
class TCliSession {
public:
    // Resolves the user name, and the password unless the account signs in with OAuth (the
    // AuthMethod setting), whose tokens then come from the account's stored sign-in.
    explicit TCliSession(TCliContext& context);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    const QString& UserName() const { return FUserName; }
    // The account's tokens when it signs in with OAuth; null otherwise.
    TOAuthTokens* Tokens() const { return FTokens.get(); }

    // Configures the engine (ensureRoot as Configure takes it) and runs step with it; any
    // connection left open is closed afterwards. A refused login quoting the server, an unreachable
    // server naming the settings to check and an untrusted certificate pointing at the CaFile
    // setting come out as ECliError; every other failure passes unchanged.
    void Run(bool ensureRoot, const std::function<void(TStorageEngine&)>& step);

private:
    [[noreturn]] void Explain(const EStowboxError& error);
    QString UnreachableText(const EStowboxError& error);

    TCliContext& FContext;
    QString FUserName;
    QString FPassword;
    std::unique_ptr<TOAuthTokens> FTokens;
    std::unique_ptr<TStorageEngine> FEngine;
};
