// Uploads stranded in Inbox: listing them and filing them into a folder.
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/JsonOutput.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The message's Date field as "2025-03-05 14:03:09" in local time; the field as it is when it
// does not parse; "-" when there is none.
QString ShownDate(const TFileInfo& file) {
    // MessageDate gives an invalid date both for a missing field and for one it cannot parse; the
    // lines below tell the two apart by reading the field again.
    if (const QDateTime date = MessageDate(file); date.isValid())
        return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Message can be null, which counts as having no Date field. A field of spaces only is trimmed
    // to nothing and is shown as "-" as well.
    const QString field = file.Message ? file.Message->field("Date").trimmed() : QString();
    return field.isEmpty() ? QStringLiteral("-") : VisibleText(field);
}

} // namespace

// Fetches the Inbox listing inside the session and prints it afterwards, as tab-separated lines or
// as one JSON document with a "files" array.
int RunInbox(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists stored files waiting in Inbox: uploads that were delivered but never filed into their folder "
        "(the upload was killed, interrupted or failed later on). One per line: the size in bytes, a tab, "
        "the "
        "name, a tab, the date it was sent. stowbox-cli recover files them into a folder."));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    if (!context.Parse(parser, QStringLiteral("inbox"), args))
        return 0;
    if (!parser.positionalArguments().isEmpty())
        throw ECliUsage(QStringLiteral("inbox takes no arguments."));
    TFileInfos files;
    // The session is a temporary that is gone at the end of this statement, so the list has to be
    // handed out through files. An error in ListInbox leaves before any output is written, so a
    // script does not get half a list.
    TCliSession(context).Run(false, [&](TStorageEngine& engine) { files = engine.ListInbox(); });
    if (parser.isSet(json)) {
        // An empty Inbox still gives a document, with "files" as an empty array; in line mode it
        // prints nothing.
        QJsonArray array;
        for (const auto& file : files)
            array.append(FileJson(*file));
        PrintJson(context, QJsonObject{{QStringLiteral("files"), array}});
        return 0;
    }
    // Names pass through VisibleText here, whereas the JSON branch carries them as they are
    // stored. The size is printed raw, so a negative one, which JSON turns into null, appears as a
    // negative number.
    for (const auto& file : files)
        context.Out() << file->Size << '\t' << VisibleText(file->FileName) << '\t' << ShownDate(*file)
                      << '\n';
    return 0;
}

// Picks files from one Inbox listing and has the engine move them to a folder. The meaning of
// --all depends on the names: alone it takes the whole listing, with names it is passed to
// SelectStoredFiles to allow a name that several files carry.
int RunRecover(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Files stored files waiting in Inbox (see stowbox-cli "
                                                    "inbox) into a folder, as an upload would. Every "
                                                    "NAME is looked up before anything is moved."));
    parser.addPositionalArgument(
        QStringLiteral("NAME"),
        QStringLiteral("A file waiting in Inbox; several may follow. None: with --all, "
                       "every one."),
        QStringLiteral("[NAME...]"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("The folder to file them in; created when missing. \"/\" (the top "
                       "folder), a name below it (a/b) or a full mailbox name (_SB/a/b)."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption all(
        QStringLiteral("all"),
        QStringLiteral(
            "Without NAME: every file waiting in Inbox; with NAMEs: every file of a NAME that several "
            "carry."));
    parser.addOptions({to, all});
    if (!context.Parse(parser, QStringLiteral("recover"), args))
        return 0;
    const QStringList names = parser.positionalArguments();
    // There is no default folder: unlike put, which falls back to "/", this command insists on an
    // explicit target.
    if (!parser.isSet(to))
        throw ECliUsage(QStringLiteral("recover needs --to FOLDER."));
    // Keeps a bare "recover --to a" from emptying the whole Inbox; past this check, an empty names
    // list implies that --all was given.
    if (names.isEmpty() && !parser.isSet(all))
        throw ECliUsage(QStringLiteral("recover needs a NAME, or --all for every file waiting in Inbox."));
    const QString folder = OptionValue(parser, to);

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TFileInfos recovered;
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        // Kept whole beside the selection because WholeMessages below needs both.
        const TFileInfos listing = engine.ListInbox();
        // The selection is finished before RecoverFromInbox is reached, so a NAME that
        // SelectStoredFiles rejects with an error stops the command with nothing moved.
        recovered = names.isEmpty() ? listing
                                    : SelectStoredFiles(listing, names, parser.isSet(all),
                                                        QString::fromLatin1(TStorageEngine::InboxMailbox));
        // The engine is given what WholeMessages makes of the selection, while the lines printed
        // later follow the selection itself.
        engine.RecoverFromInbox(WholeMessages(recovered, listing), folder);
    });
    const QString mailbox = TStorageEngine::ToMailboxName(folder);
    // Reached only when the session ended without an error, so no file is reported as recovered
    // after a failed run. With --all and an empty Inbox the loop prints nothing.
    for (const auto& file : recovered)
        progress.Note(QStringLiteral("recovered %1 (%2) into %3")
                          .arg(VisibleText(file->FileName), SizeText(file->Size), VisibleText(mailbox)));
    return 0;
}
