/*
 * Uploads local files into one stored folder and keeps an up-to-date message ready for an
 * interruption. The files are checked before a session is opened; a single engine call then
 * uploads them all, and its progress reports drive everything the user sees meanwhile. The same
 * reports maintain two pieces of state, the names delivered to Inbox and the one being sent, from
 * which the interrupt note is rebuilt at each change. The list of uploaded files is printed only
 * after the session has succeeded.
 */
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TInterruptGuard.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace {

// What the second Ctrl-C leaves behind: delivered files wait in Inbox; the one on its way may
// have arrived there too once all of it was sent.
QString InboxNote(const QStringList& inInbox, const QString& onItsWay) {
    // With a.txt delivered and b.txt being sent, the note says that a.txt waits in Inbox, that
    // "b.txt" was on its way, and which commands deal with them. With neither, only the first
    // sentence remains.
    QString note = inInbox.isEmpty() ? QStringLiteral("Nothing delivered waits in Inbox.")
                                     : QStringLiteral("Delivered but not filed, waiting in Inbox: %1.")
                                           .arg(inInbox.join(QStringLiteral(", ")));
    if (!onItsWay.isEmpty())
        note += QStringLiteral(" \"%1\" was on its way; if it arrived, it waits there too.").arg(onItsWay);
    if (!inInbox.isEmpty() || !onItsWay.isEmpty())
        note += QStringLiteral(" stowbox-cli inbox lists them, stowbox-cli recover files them.");
    return note;
}

} // namespace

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

    // Names and sizes are taken now, in the order of paths, for the closing report; a file that
    // changes during the upload is still reported with this size.
    QStringList names;
    QList<qint64> sizes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        names << info.fileName();
        sizes << info.size();
    }

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        // Both variables are shared with the hook by reference and live only as long as this
        // lambda, so the hook must not be called later.
        QStringList inInbox;
        QString onItsWay;
        // By APPEND a file goes straight into its folder: nothing ever waits in Inbox.
        const bool viaInbox = engine.Options().UploadMethod == TUploadMethod::umSmtp;
        // Handles two phases. While filing, names leave inInbox; during the transfer, a name moves
        // from onItsWay to inInbox. Each change is followed by SetNote, since the note is a
        // finished text and does not follow the variables by itself.
        engine.SetProgressHook([&](const TTransferProgress& report) {
            if (report.Phase == TTransferPhase::tpFiling) {
                if (report.Step == TTransferStep::tsBegin) {
                    // Closes the progress line of the last upload, which tsEnd leaves open.
                    progress.End();
                    progress.Status(FilingStatus);
                } else if (report.Step == TTransferStep::tsAdvance) {
                    // Removes a single entry, so when two files of the same name were sent, the
                    // second stays in the note until it has been filed too.
                    inInbox.removeOne(report.Name);
                    TInterruptGuard::SetNote(InboxNote(inInbox, QString()));
                }
                // The filing reports must not reach the switch below, where their tsBegin or tsEnd
                // would be taken for a transfer.
                return;
            }
            switch (report.Step) {
            case TTransferStep::tsBegin:
                // Ends the line of the file before this one, as the tsEnd case only updates the
                // note.
                progress.End();
                progress.Begin(report.Name, report.BytesTotal);
                // Stays empty for APPEND, so the note never sends the user to look in Inbox for a
                // file that cannot be there.
                onItsWay = viaInbox ? report.Name : QString();
                TInterruptGuard::SetNote(InboxNote(inInbox, onItsWay));
                break;
            case TTransferStep::tsAdvance:
                progress.Advance(report.BytesDone);
                break;
            case TTransferStep::tsEnd:
                if (viaInbox)
                    inInbox << report.Name;
                // Cleared in the same step that adds the name to inInbox, so that the note does
                // not mention one file both as delivered and as on its way.
                onItsWay.clear();
                TInterruptGuard::SetNote(InboxNote(inInbox, onItsWay));
                break;
            case TTransferStep::tsFinished:
                break;
            }
        });
        // One call for all paths: an exception from it skips the "uploaded" lines for every file,
        // including those that were already delivered.
        engine.UploadFiles(paths, folder);
    });
    progress.Interrupt();
    for (qsizetype i = 0; i < names.size(); ++i)
        progress.Plain(QStringLiteral("uploaded %1 (%2)").arg(VisibleText(names[i]), SizeText(sizes[i])));
    return 0;
}
