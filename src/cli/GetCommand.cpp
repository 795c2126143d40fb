/*
 * Downloads files of one stored folder to local paths. The command first settles everything that
 * can be settled without a transfer: it lists the folder once, matches the names against that
 * listing and plans a local path for each match. Files and paths then form two parallel lists,
 * walked with one index, and the files are fetched one after another. A hook on the engine links
 * each transfer back to the command: it moves the progress line and hands over the container
 * format for the verbose output.
 */
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/DownloadTargets.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>

#include <QDir>
#include <algorithm>

int RunGet(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Downloads stored files, each named exactly as \"stowbox-cli ls\" shows it. Every NAME is looked "
        "up and every local path checked before anything is downloaded; an existing file is replaced only "
        "with --force, and only once the whole new file has arrived."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("A stored file; several may follow."),
                                 QStringLiteral("NAME..."));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("The folder they are in (default: the top folder \"/\")."),
                                  QStringLiteral("FOLDER"));
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("One file: the path to write (or a directory to put it in). Several: the directory "
                       "to put them in. Default: the current directory."),
        QStringLiteral("PATH"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replaces existing files."));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Downloads every stored file of a NAME that several carry; "
                                                "the later ones are numbered: x (2).txt."));
    const QCommandLineOption allowFormat1(
        QStringLiteral("allow-format1"),
        QStringLiteral("With ContainerFormat 2, also reads files stored in format 1, which cannot show "
                       "whether the server changed them (the setting ReadFormat1 allows it always)."));
    parser.addOptions({from, output, force, all, allowFormat1});
    // A false from Parse ends the command with exit code 0, before the arguments are checked or a
    // session is opened.
    if (!context.Parse(parser, QStringLiteral("get"), args))
        return 0;
    const QStringList names = parser.positionalArguments();
    if (names.isEmpty())
        throw ECliUsage(QStringLiteral("get needs at least one NAME."));
    const QString folder = OptionValue(parser, from, QStringLiteral("/"));
    const QString target = OptionValue(parser, output);

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        // Selection and planning both work on this one listing, so they agree on which files exist
        // even if the folder changes meanwhile.
        const TFileInfos listing = ListExistingFolder(engine, folder);
        const TFileInfos files =
            SelectStoredFiles(listing, names, parser.isSet(all), TStorageEngine::ToMailboxName(folder));
        // Gets the whole selection at once, before the first download. The order matters: paths[i]
        // must belong to files[i], since the loop below pairs them by index.
        const QStringList paths = PlanDownloadTargets(files, target, parser.isSet(force));

        // Only ever switches the setting on. Without the option the engine keeps the ReadFormat1
        // it was configured with, and the other options are carried over unchanged because the
        // engine's own set is read, altered and set again.
        if (parser.isSet(allowFormat1)) {
            TStorageOptions options = engine.Options();
            options.ReadFormat1 = true;
            engine.SetOptions(options);
        }
        const TFileInfo* current = nullptr;
        // Written by the hook at tsEnd and read by the loop after DownloadFile, for the verbose
        // line.
        int format = 0;
        // The hook holds progress and format by reference, so it may be called only while this
        // lambda is running. Steps other than tsAdvance and tsEnd are ignored, as the loop itself
        // begins and ends the progress line.
        engine.SetProgressHook([&](const TTransferProgress& report) {
            if (report.Step == TTransferStep::tsAdvance)
                progress.Advance(report.BytesDone);
            else if (report.Step == TTransferStep::tsEnd)
                format = report.Format;
        });
        for (qsizetype i = 0; i < files.size(); ++i) {
            current = files[i].get();
            progress.Begin(current->FileName, current->Size);
            // If this throws, the files after it are not tried; the "downloaded" lines already
            // printed stand for the earlier ones.
            engine.DownloadFile(*current, paths[i]);
            progress.End();
            progress.Plain(
                QStringLiteral("downloaded %1 -> %2")
                    .arg(VisibleText(current->FileName), VisibleText(QDir::toNativeSeparators(paths[i]))));
            if (context.Verbose)
                context.Err() << "Read " << VisibleText(current->FileName) << " as container format "
                              << format << '\n';
        }
    });
    return 0;
}
