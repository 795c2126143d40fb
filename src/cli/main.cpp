/*
 * Turns the command line into one call of a command's Run and its outcome into an exit status. The
 * local Run parses the options before the command name, stores them in the context and hands the
 * remaining arguments on. Commands come from the CliCommands table, which feeds both the help text
 * and the look-up. Failures travel as exceptions to main, which prints them on the context's error
 * stream and picks the status by their kind.
 */
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

QString CommandList() {
    QString text = QStringLiteral("\nCommands:\n");
    for (const TCliCommand& command : CliCommands)
        text += QStringLiteral("  %1\n").arg(QLatin1String(command.Synopsis));
    text += QStringLiteral("\nRun \"stowbox-cli COMMAND --help\" for a command's options.\n");
    return text;
}

int Run(TCliContext& context, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stores files, encrypted, in an IMAP mail account."));
    // Parsing stops at the first positional argument: in "--quiet COMMAND --help" the first option
    // is read here, while --help stays in the list passed to the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Uses the settings in <FILE> instead of your own."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Logs in as <NAME> (default: the last user who logged in)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Reads the password from the first line of <FILE>; without it the password comes "
                       "from STOWBOX_PASSWORD, else it is asked for on the terminal."),
        QStringLiteral("FILE"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Shows the protocol on stderr (passwords hidden)."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Shows no progress and no result lines; errors still."));
    const QCommandLineOption noCache(
        QStringLiteral("no-cache"),
        QStringLiteral(
            "Lists folders from the server in full, without the listing cache (setting ListingCache)."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(config);
    parser.addOption(user);
    parser.addOption(passwordFile);
    parser.addOption(verbose);
    parser.addOption(quiet);
    parser.addOption(noCache);
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("What to do (below)."),
                                 QStringLiteral("COMMAND [arguments]"));
    // parse() only reports failure, where process() would print and exit by itself; the exception
    // leaves both to main.
    if (!parser.parse(arguments))
        throw ECliUsage(parser.errorText());
    QStringList rest = parser.positionalArguments();
    if (parser.isSet(version)) {
        context.Out() << VersionLine() << '\n';
        return 0;
    }
    if (parser.isSet(help) || rest.isEmpty()) {
        context.Out() << HelpText(parser) << CommandList();
        // Asking for help succeeds with 0; a line with no command prints the same text but returns
        // 2, so a script notices that nothing ran.
        return rest.isEmpty() && !parser.isSet(help) ? 2 : 0;
    }
    context.ConfigFile = parser.value(config);
    // value() is also empty for an option that was not given, so "--user=" would pass for a
    // missing --user without this check.
    for (const QCommandLineOption* option : {&user, &passwordFile}) {
        if (parser.isSet(*option) && parser.value(*option).isEmpty())
            throw ECliUsage(QStringLiteral("--%1 needs a value.").arg(option->names().constFirst()));
    }
    context.UserName = parser.value(user);
    context.PasswordFile = parser.value(passwordFile);
    context.Verbose = parser.isSet(verbose);
    context.Quiet = parser.isSet(quiet);
    context.NoCache = parser.isSet(noCache);

    // takeFirst() needs a list that is not empty; the help branch above has already returned for
    // an empty one.
    const QString name = rest.takeFirst();
    for (const TCliCommand& command : CliCommands) {
        if (name == QLatin1String(command.Name))
            return command.Run(context, rest);
    }
    throw ECliUsage(QStringLiteral("There is no command \"%1\".").arg(name));
}

// Every line of a message that reports several problems carries the program's name; server texts
// and names inside it are shown visibly, local ones as the user typed them.
QString ErrorLines(const std::exception& error, const TByteNames& names) {
    // Splitting comes before VisibleControls, so the line breaks between problems stay separators
    // and two problems give two prefixed lines.
    QStringList lines = names.Shown(QString::fromUtf8(error.what())).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QStringLiteral("stowbox-cli: ") + VisibleControls(line);
    return lines.join(QLatin1Char('\n'));
}

// Exit status by kind: 2 for a wrong command line, 130 when the user stopped it, else 1.
int ExitStatus(TErrorKind kind) {
    switch (kind) {
    case TErrorKind::ekUsage:
        return 2;
    case TErrorKind::ekCancelled:
        return 130;
    default:
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stowbox-cli"));
    // Lives outside the try block because the handler still needs its error stream and the
    // LocalNames that supplied the arguments.
    TCliContext context;
    int status = 0;
    try {
        status = Run(context, context.LocalNames.Arguments(argc, argv));
    } catch (const std::exception& e) {
        const TErrorKind kind = ErrorKindOf(e);
        context.Err() << ErrorLines(e, context.LocalNames)
                      << (kind == TErrorKind::ekUsage ? " (see --help)\n" : "\n");
        status = ExitStatus(kind);
    }
    // Reached after success and failure alike, so the buffered output of both streams is out
    // before the status is returned.
    context.Out().flush();
    context.Err().flush();
    return status;
}
