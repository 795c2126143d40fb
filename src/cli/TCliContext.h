#pragma once

#include <QString>
#include <QTextStream>

#include <memory>

class QCommandLineParser;
class TConfig;

// The parser's help with the program named as the user types it ("stowbox-cli COMMAND").
QString HelpText(const QCommandLineParser& parser, const QString& command = QString());

// A name from the server made safe for one output line: control characters (line breaks, tabs,
// terminal escapes) become "?".
QString PrintableName(const QString& name);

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
