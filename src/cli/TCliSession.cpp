/*
 * Runs one engine step with the account's credentials and rewords the failures a user can do
 * something about. The constructor settles the user name first, since both the tokens and the
 * password are looked up by it, and hooks the token source and the trace into the engine. Run then
 * applies the settings, guards against Ctrl-C, calls the step and disconnects on each way out;
 * Explain chooses the final error.
 */
#include "cli/TCliSession.h"

#include "cli/CliCredentials.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "cli/TInterruptGuard.h"
#include "oauth/EOAuthError.h"
#include "oauth/TOAuthTokens.h"
#include "settings/EngineSettings.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

TCliSession::TCliSession(TCliContext& context)
    : FContext(context), FUserName(ResolveUserName(context)), FEngine(std::make_unique<TStorageEngine>()) {
    if (FContext.Config().UsesOAuth()) {
        FTokens = std::make_unique<TOAuthTokens>(FContext.Config(), FUserName);
        // Asked for by the engine when it needs a token, so no token is fetched here and a renewed
        // one reaches later logins.
        FEngine->SetAccessTokenSource([this](bool renew) { return FTokens->AccessToken(renew); });
    } else {
        FPassword = ResolvePassword(context, FUserName);
    }
    // The engine redacts LOGIN itself.
    if (FContext.Verbose) {
        FEngine->SetTraceHook([this](const QString& line) {
            FContext.Err() << VisibleText(line) << '\n';
            FContext.Err().flush();
        });
    }
}

// FEngine is declared after FTokens and so destroyed before it; the engine's callbacks, which
// capture this, cannot outlive the tokens they use.
TCliSession::~TCliSession() = default;

void TCliSession::Run(bool ensureRoot, const std::function<void(TStorageEngine&)>& step) {
    try {
        // Only transfers read the pass phrase: the rest never open the keychain.
        ApplyEngineSettings(*FEngine, FContext.Config(), FUserName, FPassword, ensureRoot,
                            TPassphraseRead::prOnFirstUse);
        // The options are read back once the settings have been applied, so the cache directory is
        // all that differs from them.
        if (FContext.NoCache) {
            TStorageOptions options = FEngine->Options();
            options.ListingCacheDir.clear();
            FEngine->SetOptions(options);
        }
        // Lives inside the try block: when the step throws, the previous SIGINT handling is back
        // before a catch block disconnects.
        const TInterruptGuard interrupts(*FEngine);
        step(*FEngine);
        FEngine->Disconnect();
    } catch (const EStowboxError& e) {
        FEngine->Disconnect();
        // Has to be called from within the handler, because the default case of Explain rethrows
        // the exception in flight; with none in flight, that would end the program.
        Explain(e);
    } catch (...) {
        FEngine->Disconnect();
        throw;
    }
}

void TCliSession::Explain(const EStowboxError& error) {
    switch (error.Kind()) {
    case TErrorKind::ekLoginRefused:
        // FTokens is set just for accounts that use OAuth, where a new sign-in helps and checking
        // a password does not.
        if (FTokens)
            throw ECliError(
                QStringLiteral("%1 (stowbox-cli --user %2 login --oauth)").arg(error.Message(), FUserName),
                TErrorKind::ekLoginRefused);
        throw ECliError(QStringLiteral("The server refused the user name or password of %1: \"%2\"")
                            .arg(FUserName, error.ServerText()),
                        TErrorKind::ekLoginRefused);
    case TErrorKind::ekCertificate:
        throw ECliError(
            QStringLiteral("%1 (stowbox-cli config set CaFile /path/ca.pem)").arg(error.Message()),
            TErrorKind::ekCertificate);
    case TErrorKind::ekUnreachable:
        throw ECliError(UnreachableText(error), TErrorKind::ekUnreachable);
    default:
        throw; // the error being handled, unchanged
    }
}

QString TCliSession::UnreachableText(const EStowboxError& error) {
    // The sign-in server's own message names it.
    if (dynamic_cast<const EOAuthError*>(&error))
        return error.Message();
    const TEndpoint& imap = FEngine->Imap().endpoint();
    // An error that names no server is put down to IMAP; one that names a server other than the
    // IMAP endpoint is put down to SMTP.
    if (error.Where().isEmpty() || error.Where() == imap.describe())
        return QStringLiteral("Cannot reach the IMAP server %1 port %2 (settings ImapServer, ImapPort, "
                              "ImapSSL): %3")
            .arg(imap.host)
            .arg(imap.port)
            .arg(error.Message());
    return QStringLiteral("Cannot reach the SMTP server %1 (settings SMTPServer, SMTPPort, SMTPTLS): %2")
        .arg(error.Where(), error.Message());
}
