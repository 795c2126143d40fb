#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "settings/SharedPassphraseNotice.h"
#include "settings/UConfig.h"

#include <QCommandLineParser>

int RunLogin(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs in to the IMAP server, creates the top folder when it is missing and remembers "
                       "the user name for the next commands."));
    if (!context.Parse(parser, QStringLiteral("login"), args))
        return 0;
    if (!parser.positionalArguments().isEmpty())
        throw ECliUsage(
            QStringLiteral("login takes no arguments (the user name goes before it: --user NAME)."));
    TCliSession session(context);
    session.Run(true, [](TStorageEngine&) {});
    context.Config().SaveUserName(session.UserName());
    context.Out() << "Connected to " << context.Config().ImapServer() << " as " << session.UserName() << '\n';
    if (context.Config().UsesSharedPassphrase())
        context.Out() << SharedPassphraseNotice << '\n';
    return 0;
}
