#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "storage/UGMailStorage.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

int RunPut(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stores files, encrypted, in a folder, which is created when it is missing. A file "
                       "stored under a name that the folder holds already is kept beside the earlier one."));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A file to store; several may follow."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("Stores them in <FOLDER>: \"/\" (the default: the top folder), "
                       "a name below it (a/b) or a full mailbox name (_SB/a/b)."),
        QStringLiteral("FOLDER"));
    parser.addOption(to);
    if (!context.Parse(parser, QStringLiteral("put"), args))
        return 0;
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        throw ECliUsage(QStringLiteral("put needs at least one FILE."));
    const QString folder = OptionValue(parser, to, QStringLiteral("/"));
    // Every file is checked before the password is asked for or a server is reached.
    if (const QStringList problems = TStorageEngine::UploadProblems(paths); !problems.isEmpty())
        throw ECliError(problems.join(QLatin1Char('\n')));

    QStringList names;
    QList<qint64> sizes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        names << info.fileName();
        sizes << info.size();
    }

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        qsizetype current = -1;
        qint64 messageTotal = 0;
        engine.SetOnUploadBegin([&](void*, qint64 total) {
            progress.End();
            ++current;
            messageTotal = total;
            if (current < names.size())
                progress.Begin(names[current], sizes[current]);
        });
        engine.SetOnUploadWork([&](void* sender, const QString& status, qint64 count) {
            if (sender == static_cast<void*>(&engine)) { // every file is sent; now they move
                progress.End();
                progress.Status(status);
                return;
            }
            // The count runs over the whole message, headers and line breaks included; the
            // line shows the file's own bytes.
            if (current >= 0 && current < sizes.size() && messageTotal > 0)
                progress.Advance(static_cast<qint64>(static_cast<double>(sizes[current]) *
                                                     std::min(count, messageTotal) / messageTotal));
        });
        engine.UploadFiles(paths, folder);
    });
    progress.Interrupt();
    for (qsizetype i = 0; i < names.size(); ++i)
        progress.Plain(QStringLiteral("uploaded %1 (%2)").arg(names[i], SizeText(sizes[i])));
    return 0;
}
