/*
 * Holds what the commands have in common: it opens the settings on demand, picks the progress
 * style from the global options and parses a command's own arguments. Wrong usage is thrown as
 * ECliUsage, while a request for help is answered here and reported as false, so the caller can
 * stop without an error. The global options are plain fields and have to be filled in before the
 * methods that read them are called.
 */
#include "cli/TCliContext.h"

#include "BuildSettings.h"

#include "cli/CliErrors.h"
#include "cli/Terminal.h"
#include "settings/TKeychainSecrets.h"
#include "settings/UConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

QString VersionLine() {
    return QStringLiteral("stowbox-cli ") + QLatin1String(BuildSettings::FileVersion);
}

QString HelpText(const QCommandLineParser& parser, const QString& command) {
    // Qt names the program by its full path; show what the user types instead.
    QString text = parser.helpText();
    // "Usage: /usr/bin/stowbox-cli [options]" becomes "Usage: stowbox-cli ls [options]" for the
    // command ls. Text that starts otherwise, such as a translated one, stays as it is.
    const QString usage = QStringLiteral("Usage: ");
    const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
    if (text.startsWith(usage) && end > 0)
        text.replace(usage.size(), end - usage.size(),
                     command.isEmpty() ? QStringLiteral("stowbox-cli")
                                       : QStringLiteral("stowbox-cli ") + command);
    return text;
}

QString OptionValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QString& fallback) {
    if (!parser.isSet(option))
        return fallback;
    const QString value = parser.value(option);
    if (value.isEmpty())
        throw ECliUsage(
            QStringLiteral("%1 needs a value.")
                .arg((option.names().constFirst().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
                     option.names().constFirst()));
    return value;
}

TCliContext::TCliContext() : FOut(stdout), FErr(stderr) {}

// Defined here because the header only declares TConfig, and unique_ptr needs the whole type to
// delete it.
TCliContext::~TCliContext() = default;

TProgressLine::TMode TCliContext::ProgressMode() const {
    // Quiet wins over Verbose when both are set.
    if (Quiet)
        return TProgressLine::TMode::Quiet;
    return Verbose || !StderrIsTerminal() ? TProgressLine::TMode::Plain : TProgressLine::TMode::Terminal;
}

// ConfigFile counts at the first call alone; a later change to it has no effect, as the same
// object is handed out from then on.
TConfig& TCliContext::Config() {
    if (!FConfig) {
        FConfig = ConfigFile.isEmpty() ? std::make_unique<TConfig>() : std::make_unique<TConfig>(ConfigFile);
        UseDesktopKeychain(*FConfig);
    }
    return *FConfig;
}

bool TCliContext::Parse(QCommandLineParser& parser, const QString& command, const QStringList& args) {
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    QStringList argv = args;
    // The parser takes the first entry for the program's name and skips it; without this the
    // command's first argument would be lost.
    argv.prepend(QCoreApplication::applicationName());
    if (!parser.parse(argv)) {
        static const QStringList global = {QStringLiteral("q"),       QStringLiteral("quiet"),
                                           QStringLiteral("verbose"), QStringLiteral("user"),
                                           QStringLiteral("config"),  QStringLiteral("password-file"),
                                           QStringLiteral("no-cache")};
        // For "stowbox-cli ls --quiet" the parser of ls does not know the option, and the message
        // adds "stowbox-cli --quiet ls ...". A failure with no unknown option, such as a missing
        // value, falls through to the parser's own text.
        for (const QString& name : parser.unknownOptionNames()) {
            if (global.contains(name))
                throw ECliUsage(
                    QStringLiteral("%1 The option %2 goes before the command: stowbox-cli %2 %3 ...")
                        .arg(parser.errorText(),
                             (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name,
                             command));
        }
        throw ECliUsage(parser.errorText());
    }
    if (parser.isSet(help)) {
        FOut << HelpText(parser, command);
        FOut.flush();
        return false;
    }
    return true;
}
