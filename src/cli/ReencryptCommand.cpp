/*
 * Rewrites the files of a folder in another container format and reports on each of them. The
 * engine does the work and sends an event for each stage of a file; the helpers here turn these
 * events into status lines, result lines and JSON. Arguments and the old pass phrase are dealt
 * with before the session starts, and the container salt before the first file is touched. A file
 * that fails does not end the command by itself: it is counted in the summary, which decides the
 * exit code.
 */
#include "cli/CliCommands.h"
#include "cli/CliCredentials.h"
#include "cli/CliErrors.h"
#include "cli/JsonOutput.h"
#include "cli/StoredFileSelection.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "cli/TInterruptGuard.h"
#include "cli/TProgressLine.h"
#include "cli/Terminal.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// "x.txt" in the top folder, "a/b/x.txt" below it.
QString StoredPath(const TReencryptEvent& event) {
    // The top folder needs its own case, as joining would otherwise give "//x.txt".
    return event.Folder == u"/" ? event.Name : event.Folder + QLatin1Char('/') + event.Name;
}

// The words serve both the result lines and the "result" value in the JSON, so changing one
// changes what scripts read. Failure is the fallback after the switch, so an outcome without a
// case of its own would not pass for a success.
QString OutcomeWord(TReencryptOutcome outcome) {
    switch (outcome) {
    case TReencryptOutcome::roReencrypted:
        return QStringLiteral("re-encrypted");
    case TReencryptOutcome::roSkipped:
        return QStringLiteral("skipped");
    case TReencryptOutcome::roFailed:
        break;
    }
    return QStringLiteral("failed");
}

// Gives the verb for the status line of a file in progress. rsDone is listed only to complete the
// switch: the event callback sends that stage to ResultLine and does not ask for a word.
QString StageWord(TReencryptStage stage) {
    switch (stage) {
    case TReencryptStage::rsReading:
        return QStringLiteral("reading");
    case TReencryptStage::rsStoring:
        return QStringLiteral("storing");
    case TReencryptStage::rsVerifying:
        return QStringLiteral("verifying");
    case TReencryptStage::rsDeleting:
    case TReencryptStage::rsDone:
        break;
    }
    return QStringLiteral("deleting the old copy of");
}

// "re-encrypted a/x.txt (12 bytes)", "skipped x.txt: already in format 2".
QString ResultLine(const TReencryptEvent& event) {
    QString line = QStringLiteral("%1 %2").arg(OutcomeWord(event.Outcome), VisibleText(StoredPath(event)));
    // The size is shown only for a file that was stored again; skipped and failed ones rely on the
    // detail to explain themselves.
    if (event.Outcome == TReencryptOutcome::roReencrypted)
        line += QStringLiteral(" (%1)").arg(SizeText(event.Size));
    if (!event.Detail.isEmpty())
        line += QStringLiteral(": ") + VisibleControls(event.Detail);
    return line;
}

// Builds the --json document from the finished summary: one entry per event in summary.Files,
// followed by the three totals. Folders appear as full mailbox names, unlike in the result lines,
// which use the short path.
QJsonObject SummaryJson(const TReencryptSummary& summary, const QString& folder, int format) {
    QJsonArray files;
    for (const TReencryptEvent& event : summary.Files)
        files.append(QJsonObject{
            {QStringLiteral("folder"), TStorageEngine::ToMailboxName(event.Folder)},
            {QStringLiteral("name"), event.Name},
            {QStringLiteral("size"), event.Size < 0 ? QJsonValue() : QJsonValue(double(event.Size))},
            {QStringLiteral("result"), OutcomeWord(event.Outcome)},
            {QStringLiteral("detail"), event.Detail.isEmpty() ? QJsonValue() : QJsonValue(event.Detail)},
        });
    return QJsonObject{{QStringLiteral("folder"), TStorageEngine::ToMailboxName(folder)},
                       {QStringLiteral("format"), format},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("reencrypted"), summary.Reencrypted},
                       {QStringLiteral("skipped"), summary.Skipped},
                       {QStringLiteral("failed"), summary.Failed}};
}

} // namespace

int RunReencrypt(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stores the files of a folder again in container format N with the current pass phrase. Each file "
        "is read with the pass phrase it was stored with, stored again under its name, read back and "
        "compared by SHA-256; only then is its old copy deleted. Files already in format N are skipped, "
        "files that cannot be read are left as they are. Run it again after an interruption: it finishes "
        "what was begun without a second copy."));
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("\"/\" (the default: the top folder), a name below it (a/b) "
                                                "or a full mailbox name (_SB/a/b)."),
                                 QStringLiteral("[FOLDER]"));
    const QCommandLineOption recursive(QStringLiteral("recursive"),
                                       QStringLiteral("Also every folder below FOLDER."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("The container format to store them in: 2 (or 1)."),
                                    QStringLiteral("N"));
    const QCommandLineOption oldPassphrase(
        QStringLiteral("old-passphrase-file"),
        QStringLiteral("Reads the pass phrase the files were stored with from the first line of <FILE> "
                       "(default: the current one, the ContainerPassphrase setting)."),
        QStringLiteral("FILE"));
    const QCommandLineOption json = JsonOption();
    parser.addOptions({recursive, format, oldPassphrase, json});
    if (!context.Parse(parser, QStringLiteral("reencrypt"), args))
        return 0;
    const QStringList words = parser.positionalArguments();
    if (words.size() > 1)
        throw ECliUsage(QStringLiteral("reencrypt takes at most one FOLDER."));
    // The format has no default, so a run that rewrites and deletes stored files cannot start
    // without an explicit choice.
    if (!parser.isSet(format))
        throw ECliUsage(QStringLiteral("reencrypt needs --format 2 (or 1)."));
    // Spaces around the number are accepted, so " 2 " counts as 2, while the error below quotes
    // the value as it was typed.
    const QString formatText = OptionValue(parser, format).trimmed();
    if (formatText != u"1" && formatText != u"2")
        throw ECliUsage(QStringLiteral("--format takes 1 or 2, not \"%1\".").arg(parser.value(format)));
    TReencryptRequest request;
    request.Folder = words.isEmpty() ? QStringLiteral("/") : words.first();
    request.Recursive = parser.isSet(recursive);
    // Cannot fail to convert, since only "1" and "2" get past the check above.
    request.Format = formatText.toInt();
    // Without the option OldPassphrase is left unset, which the help text describes as using the
    // current pass phrase. The file is read before the session is opened, so a problem with it
    // shows up before any stored file is touched.
    if (parser.isSet(oldPassphrase))
        request.OldPassphrase =
            ReadSecretFile(OptionValue(parser, oldPassphrase), QStringLiteral("pass phrase file"));

    TProgressLine progress(context.Err(), context.ProgressMode(), TerminalWidth());
    TReencryptSummary summary;
    TCliSession session(context);
    session.Run(false, [&](TStorageEngine& engine) {
        // The returned listing is not used; the call is there for its check that the folder
        // exists, ahead of any change.
        ListExistingFolder(engine, request.Folder.MailboxName());
        // Writing format 2 takes a salt. One that the engine already has is kept, because the
        // lookup by user name happens only when it is empty. The user name comes from the session,
        // which is why the session is a named variable here and not a temporary.
        if (request.Format == 2) {
            TStorageOptions options = engine.Options();
            if (options.ContainerSalt.isEmpty()) {
                options.ContainerSalt = context.Config().ContainerSalt(session.UserName());
                engine.SetOptions(options);
            }
        }
        // Set before the first file is touched and not updated later: unlike the note of put it
        // names no files, so it stays true at every stage.
        TInterruptGuard::SetNote(
            QStringLiteral("Run stowbox-cli reencrypt again to finish: no stored file is "
                           "deleted before its new copy is verified. A copy on its way "
                           "may wait in Inbox (stowbox-cli inbox)."));
        summary = engine.Reencrypt(request, [&](const TReencryptEvent& event) {
            // A finished file gets a lasting line through Note, while the earlier stages only
            // replace the status text.
            if (event.Stage == TReencryptStage::rsDone)
                progress.Note(ResultLine(event));
            else
                progress.Status(
                    QStringLiteral("%1 %2").arg(StageWord(event.Stage), VisibleText(StoredPath(event))));
        });
    });
    progress.Interrupt();
    // Printed even when some files failed, so a script can read the reason from "detail" as well
    // as seeing the exit code.
    if (parser.isSet(json))
        PrintJson(context, SummaryJson(summary, request.Folder.Path(), request.Format));
    progress.Note(QStringLiteral("%1 re-encrypted, %2 skipped, %3 failed")
                      .arg(summary.Reencrypted)
                      .arg(summary.Skipped)
                      .arg(summary.Failed));
    // Skipped files count as success: 3 re-encrypted, 2 skipped and 0 failed give 0, and a single
    // failure gives 1 however many others went well.
    return summary.Failed > 0 ? 1 : 0;
}
