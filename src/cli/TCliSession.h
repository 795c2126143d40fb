#pragma once

#include <QString>

#include <functional>
#include <memory>

class TCliContext;
class TGmailStorageImpl;

// One engine command of the CLI: the login's credentials, the engine configured from the
// settings, and failures turned into what the user can act on.
class TCliSession {
public:
    // Resolves the user name and password (see CliCredentials.h).
    explicit TCliSession(TCliContext& context);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    const QString& UserName() const { return FUserName; }

    // Configures the engine (ensureRoot as Configure takes it) and runs step with it; any
    // connection left open is closed afterwards. Failures come out as ECliError: a refused login
    // quoting the server, an unreachable server naming host and port, an untrusted certificate
    // pointing at the CaFile setting, anything else with its own message. The CLI's own errors
    // (ECliError, ECliUsage) that step throws pass unchanged.
    void Run(bool ensureRoot, const std::function<void(TGmailStorageImpl&)>& step);

private:
    [[noreturn]] void Explain(const std::exception& error);

    TCliContext& FContext;
    QString FUserName;
    QString FPassword;
    std::unique_ptr<TGmailStorageImpl> FEngine;
    bool FServerAnswered = false; // any line came from the server
};
