#include "cli/TCliSession.h"

#include "cli/CliCredentials.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "settings/EngineSettings.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"
#include "storage/net/ECertificateError.h"

TCliSession::TCliSession(TCliContext& context)
    : FContext(context), FUserName(ResolveUserName(context)), FPassword(ResolvePassword(context, FUserName)),
      FEngine(std::make_unique<TGmailStorageImpl>()) {
    // The engine redacts LOGIN itself; the hook also tells a server that never answered from a
    // connection that broke later.
    FEngine->SetTraceHook([this](const QString& line) {
        if (line.startsWith(u"IMAP S:"))
            FServerAnswered = true;
        if (FContext.Verbose) {
            FContext.Err() << VisibleText(line) << '\n';
            FContext.Err().flush();
        }
    });
}

TCliSession::~TCliSession() = default;

void TCliSession::Run(bool ensureRoot, const std::function<void(TGmailStorageImpl&)>& step) {
    try {
        ApplyEngineSettings(*FEngine, FContext.Config(), FUserName, FPassword, ensureRoot);
        step(*FEngine);
        FEngine->Disconnect();
    } catch (const ECliUsage&) {
        FEngine->Disconnect();
        throw;
    } catch (const ECliError&) {
        FEngine->Disconnect();
        throw;
    } catch (const std::exception& e) {
        FEngine->Disconnect();
        Explain(e);
    }
}

void TCliSession::Explain(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    // A refused LOGIN surfaces as the engine's connection-state error on the next command.
    const QString refusal = FEngine->LoginRefusal();
    if (!refusal.isEmpty())
        throw ECliError(QStringLiteral("The server refused the user name or password of %1: \"%2\"")
                            .arg(FUserName, refusal));
    if (dynamic_cast<const ECertificateError*>(&error))
        throw ECliError(QStringLiteral("%1 (stowbox-cli config set CaFile /path/ca.pem)").arg(text));
    if (dynamic_cast<const EConnectionError*>(&error) && !FServerAnswered) {
        const TEndpoint& server = FEngine->Imap().endpoint();
        throw ECliError(
            QStringLiteral("Cannot reach the IMAP server %1 port %2 (settings ImapServer, ImapPort, "
                           "ImapSSL): %3")
                .arg(server.host)
                .arg(server.port)
                .arg(text));
    }
    throw ECliError(text);
}
