/*
 * Proves that the account works and then remembers it. With --oauth the sign-in comes first, since
 * it changes the AuthMethod setting and needs a user name before there is a session. The session
 * then connects and asks for the message size limit, and the user name is saved only after that
 * run has succeeded, so a failed login leaves the remembered name alone.
 */
#include "cli/CliCommands.h"
#include "cli/CliCredentials.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "oauth/TOAuthTokens.h"
#include "settings/SharedPassphraseNotice.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>

int RunLogin(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs in to the IMAP server, creates the top folder when it is missing and remembers "
                       "the user name for the next commands."));
    const QCommandLineOption oauth(
        QStringLiteral("oauth"),
        QStringLiteral("Signs in with OAuth 2.0 instead of a password: with a code to enter on any device "
                       "where the provider offers that, else in the browser at an address shown here. "
                       "The account then uses the sign-in from now on (AuthMethod oauth2)."));
    parser.addOption(oauth);
    if (!context.Parse(parser, QStringLiteral("login"), args))
        return 0;
    if (!parser.positionalArguments().isEmpty())
        throw ECliUsage(
            QStringLiteral("login takes no arguments (the user name goes before it: --user NAME)."));
    std::optional<TOAuthGrant> grant;
    if (parser.isSet(oauth))
        grant = SignInWithOAuth(context, ResolveUserName(context));
    TCliSession session(context);
    // Tokens() can be null, and without --oauth there is no grant; the session's own token store
    // is filled only when both are there.
    if (grant && session.Tokens())
        session.Tokens()->Store(*grant);
    // The SMTP server names its limit only to a client that connects; login still succeeds without it.
    QString limit;
    // Run gets true here, where ls, get and put pass false.
    session.Run(true, [&limit](TStorageEngine& engine) {
        try {
            // Both the query and Describe are inside the try, so an EStowboxError from either
            // becomes the text of the limit line. Other exceptions still end the login.
            limit = engine.MessageLimit().Describe();
        } catch (const EStowboxError& e) {
            limit = QStringLiteral("unknown (the SMTP server could not be asked: %1)").arg(e.Message());
        }
    });
    // Saves the name the session settled on, which need not have been given on the command line.
    context.Config().SaveUserName(session.UserName());
    context.Out() << "Connected to " << context.Config().ImapServer() << " as " << session.UserName() << '\n';
    context.Out() << "Message size limit: " << VisibleText(limit) << '\n';
    if (context.Config().UsesSharedPassphrase())
        context.Out() << SharedPassphraseNotice << '\n';
    return 0;
}
