// Deleting and moving stored files, named as "stowbox-cli ls" shows them.
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>

namespace {

const QString FolderHelp = QStringLiteral("\"/\" (the top folder), a name below it (a/b) or a full mailbox "
                                          "name (_SB/a/b).");

// Gives one spelling per folder, so that names can be compared and shown: "a/b/" and "_SB/a/b"
// both become "_SB/a/b". The loop, not a single chop, also covers several slashes at the end.
QString Canonical(const QString& folder) {
    QString mailbox = TStorageEngine::ToMailboxName(folder);
    while (mailbox.endsWith(QLatin1Char('/')))
        mailbox.chop(1);
    return mailbox;
}

} // namespace

// The names are checked for presence before a session is opened; the lookup, the selection and the
// deletion then share one session and one listing.
int RunRemove(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Deletes stored files. Every NAME is looked up before anything is deleted."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("A stored file; several may follow."),
                                 QStringLiteral("NAME..."));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("The folder they are in (default: the top folder): ") +
                                      FolderHelp,
                                  QStringLiteral("FOLDER"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Deletes every stored file of a NAME that several carry."));
    parser.addOptions({from, all});
    if (!context.Parse(parser, QStringLiteral("rm"), args))
        return 0;
    const QStringList names = parser.positionalArguments();
    if (names.isEmpty())
        throw ECliUsage(QStringLiteral("rm needs at least one NAME."));
    // Without --from the top folder is meant, while mv insists on being told its source.
    const QString folder = OptionValue(parser, from, QStringLiteral("/"));

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    // Declared outside the session's function, because the notes are written after the session has
    // ended.
    TFileInfos removed;
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        // One listing serves both the selection and WholeMessages, so both judge the same state of
        // the folder.
        const TFileInfos listing = ListExistingFolder(engine, folder);
        // Handles all names in one call before DeleteFiles, so a name that cannot be resolved
        // throws while nothing has been deleted yet.
        removed = SelectStoredFiles(listing, names, parser.isSet(all), Canonical(folder));
        // The engine gets what WholeMessages makes of the selection and the full listing, while
        // removed keeps the selection itself, so the notes name the files the user asked for.
        engine.DeleteFiles(folder, WholeMessages(removed, listing));
    });
    // Reached only when Run returned normally; if the deletion throws, no file is reported as
    // deleted.
    for (const auto& file : removed)
        progress.Note(
            QStringLiteral("deleted %1 (%2)").arg(VisibleText(file->FileName), SizeText(file->Size)));
    return 0;
}

// Works like RunRemove up to the selection, then also needs a destination that exists. Everything
// that can be judged from the arguments alone is checked before the session.
int RunMove(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Moves stored files to another folder. Every NAME is looked up before anything is moved."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("A stored file; several may follow."),
                                 QStringLiteral("NAME..."));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("The folder they are in: ") + FolderHelp,
                                  QStringLiteral("FOLDER"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("The folder to move them to; it must exist. ") + FolderHelp,
                                QStringLiteral("FOLDER"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Moves every stored file of a NAME that several carry."));
    parser.addOptions({from, to, all});
    if (!context.Parse(parser, QStringLiteral("mv"), args))
        return 0;
    const QStringList names = parser.positionalArguments();
    if (names.isEmpty())
        throw ECliUsage(QStringLiteral("mv needs at least one NAME."));
    // Neither folder has a default, so a forgotten option cannot turn into a move from or to the
    // top folder.
    if (!parser.isSet(from) || !parser.isSet(to))
        throw ECliUsage(QStringLiteral("mv needs both --from FOLDER and --to FOLDER."));
    const QString source = OptionValue(parser, from);
    const QString destination = OptionValue(parser, to);
    // Compared in canonical form, so `--from a/b --to _SB/a/b/` is caught as one folder although
    // the texts differ. The message shows that form, which makes clear why the two are the same.
    if (Canonical(source) == Canonical(destination))
        throw ECliUsage(QStringLiteral("--from and --to name the same folder \"%1\".")
                            .arg(VisibleText(Canonical(source))));

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TFileInfos moved;
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        const TFileInfos listing = ListExistingFolder(engine, source);
        moved = SelectStoredFiles(listing, names, parser.isSet(all), Canonical(source));
        const TFileInfos messages = WholeMessages(moved, listing);
        // Asked after the selection and before the move: a wrong NAME is reported first, and a
        // missing destination stops the command with every file still in its source.
        if (!engine.FolderExists(Canonical(destination)))
            throw ECliError(QStringLiteral("The folder \"%1\" does not exist (stowbox-cli mkdir makes it).")
                                .arg(VisibleText(Canonical(destination))));
        // Both folders are passed as the user typed them; the canonical form serves only the
        // comparison, the check and the messages.
        engine.MoveFiles(messages, source, destination);
    });
    // Goes through moved, not messages, so there is one line for each selected file.
    for (const auto& file : moved)
        progress.Note(
            QStringLiteral("moved %1 (%2) to %3")
                .arg(VisibleText(file->FileName), SizeText(file->Size), VisibleText(Canonical(destination))));
    return 0;
}
