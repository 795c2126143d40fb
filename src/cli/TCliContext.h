#pragma once

#include "cli/TByteNames.h"
#include "cli/TProgressLine.h"

#include <QString>
#include <QTextStream>

#include <memory>

class QCommandLineOption;
class QCommandLineParser;
class TConfig;

// "stowbox-cli 1.2.3.4".
QString VersionLine();

// The parser's help with the program named as the user types it ("stowbox-cli COMMAND").
QString HelpText(const QCommandLineParser& parser, const QString& command = QString());

// The option's value, fallback when it is absent. An empty value is a usage error: a folder
// given as "$UNSET" must not turn into the top folder.
QString OptionValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QString& fallback = QString());

// What every command shares: the global options, the settings and the output streams.
class TCliContext {
public:
    TCliContext();
    ~TCliContext();

    // Global options.
    QString ConfigFile;   // empty: the per-user store
    QString UserName;     // empty: the remembered one
    QString PasswordFile; // empty: STOWBOX_PASSWORD, else a prompt
    bool Verbose = false; // the protocol trace on stderr
    bool Quiet = false;   // no progress and no result lines; errors still
    bool NoCache = false; // listings ask the server for every file

    TByteNames LocalNames; // arguments whose bytes are not UTF-8

    // How transfers show their progress on stderr: quiet when asked; plain lines when stderr is
    // not a terminal or carries the protocol trace, which would tear a redrawn line apart.
    TProgressLine::TMode ProgressMode() const;

    TConfig& Config();
    QTextStream& Out() { return FOut; }
    QTextStream& Err() { return FErr; }

    // Parses a command's own arguments; false when --help was asked for and printed.
    bool Parse(QCommandLineParser& parser, const QString& command, const QStringList& args);

private:
    std::unique_ptr<TConfig> FConfig;
    QTextStream FOut;
    QTextStream FErr;
};
