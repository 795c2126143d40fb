/*
 * Prints the content of one stored folder, as lines for people or as JSON for scripts. The listing
 * is collected inside the session and formatted only after the session has ended, so a failure on
 * the way leaves the output empty. The JSON form names the folder by its full mailbox name,
 * whichever way it was typed.
 */
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/JsonOutput.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

int RunList(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the files stored in a folder, one per line: the size in bytes (-1 when the message does not "
        "give it), a tab, the name."));
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        QStringLiteral("\"/\" (the default: the top folder), a name below it (a/b) or "
                       "a full mailbox name (_SB/a/b)."),
        QStringLiteral("[FOLDER]"));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    if (!context.Parse(parser, QStringLiteral("ls"), args))
        return 0;
    const QStringList words = parser.positionalArguments();
    if (words.size() > 1)
        throw ECliUsage(QStringLiteral("ls takes at most one FOLDER."));
    // Words holds at most one entry here, so the first is the only one.
    const QString folder = words.isEmpty() ? QStringLiteral("/") : words.first();

    TFileInfos files;
    // The folder is passed as typed, and ListExistingFolder takes it from there.
    TCliSession(context).Run(false,
                             [&](TStorageEngine& engine) { files = ListExistingFolder(engine, folder); });
    if (parser.isSet(json)) {
        QJsonArray array;
        // FileJson keeps the exact stored name and reports missing chunks as numbers, where the
        // line form below relies on IncompleteNote.
        for (const auto& file : files)
            array.append(FileJson(*file));
        PrintJson(context, QJsonObject{{QStringLiteral("folder"), TStorageEngine::ToMailboxName(folder)},
                                       {QStringLiteral("files"), array}});
        return 0;
    }
    // A size the message does not give stays -1 here, as the help text promises; the JSON branch
    // writes null for it.
    for (const auto& file : files)
        context.Out() << file->Size << '\t' << VisibleText(file->FileName) << IncompleteNote(*file) << '\n';
    return 0;
}
