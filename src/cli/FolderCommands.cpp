// Folder commands: "/" is the top folder; other names are full mailbox names ("_SB/a") or names
// relative to the top folder ("a/b").
#include "cli/CliCommands.h"
#include "cli/CliErrors.h"
#include "cli/JsonOutput.h"
#include "cli/TCliContext.h"
#include "cli/TCliSession.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

const QString FolderHelp = QStringLiteral("\"/\" (the top folder), a name below it (a/b) or a full mailbox "
                                          "name (_SB/a/b).");

// The command's folder arguments, exactly as many as it takes; none when --help was printed.
std::optional<QStringList> Folders(TCliContext& context, const QStringList& args, const char* command,
                                   const char* description, const QStringList& names) {
    // names serves twice: it labels the arguments in the help and its length is the count
    // required, so callers may index the result without checking. `mvdir a` gives one folder for
    // two names and throws "mvdir takes OLD and NEW."
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    for (const QString& name : names)
        parser.addPositionalArgument(name, FolderHelp);
    // An empty optional, unlike an empty list, tells the caller to stop with success.
    if (!context.Parse(parser, QString::fromLatin1(command), args))
        return std::nullopt;
    const QStringList folders = parser.positionalArguments();
    if (folders.size() != names.size())
        throw ECliUsage(QStringLiteral("%1 takes %2.")
                            .arg(QLatin1String(command),
                                 names.isEmpty() ? QStringLiteral("no arguments") : names.join(u" and ")));
    return folders;
}

// Removing or renaming the top folder would take every stored file out of reach at once; an
// empty argument maps to it too, so `rmdir "$UNSET"` must not get there.
void RefuseTopFolder(const QString& folder, const char* command) {
    // Slashes at the end are cut first, or "_SB/" would not equal the root's name and would slip
    // past the comparison. Mapping to a mailbox name before that lets "/", an empty text and the
    // full name meet in one form.
    QString mailbox = TStorageEngine::ToMailboxName(folder);
    while (mailbox.endsWith(QLatin1Char('/')))
        mailbox.chop(1);
    // The message quotes the argument as typed, so an empty one shows as "" and points to an unset
    // variable.
    if (mailbox == QLatin1String(TStorageEngine::RootMailbox))
        throw ECliUsage(QStringLiteral("%1 does not change the top folder (\"%2\" is it).")
                            .arg(QLatin1String(command), folder));
}

} // namespace

// The session only fills the list; printing waits until it is over, so a failure while listing
// leaves no partial output.
int RunFolders(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the folders as mailbox names, one per line, in the server's order."));
    const QCommandLineOption json = JsonOption();
    parser.addOption(json);
    if (!context.Parse(parser, QStringLiteral("folders"), args))
        return 0;
    if (!parser.positionalArguments().isEmpty())
        throw ECliUsage(QStringLiteral("folders takes no arguments."));
    QStringList folders;
    TCliSession(context).Run(false, [&](TStorageEngine& engine) { folders = engine.ListFolders(); });
    // JSON gets the names unchanged, for programs that pass them on; only the text form below goes
    // through VisibleText.
    if (parser.isSet(json)) {
        PrintJson(context, QJsonObject{{QStringLiteral("folders"), QJsonArray::fromStringList(folders)}});
        return 0;
    }
    for (const QString& folder : folders)
        context.Out() << VisibleText(folder) << '\n';
    return 0;
}

int RunMkdir(TCliContext& context, const QStringList& args) {
    const auto folders = Folders(context, args, "mkdir", "Creates a folder (and the folders above it).",
                                 {QStringLiteral("FOLDER")});
    if (!folders)
        return 0;
    // at(0) exists because Folders has checked the count.
    TCliSession(context).Run(false, [&](TStorageEngine& engine) { engine.CreateFolder(folders->at(0)); });
    return 0;
}

// Has its own parser instead of Folders, which knows no options. The order matters: the top folder
// is refused first, then --recursive or the check for inner folders decides which deletion runs.
int RunRmdir(TCliContext& context, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Deletes a folder and the files stored in it. A folder that holds other folders is deleted only "
        "with --recursive, which deletes them and their files too."));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), FolderHelp);
    const QCommandLineOption recursive(
        QStringLiteral("recursive"),
        QStringLiteral("Also deletes every folder inside it, deepest first, with their files."));
    parser.addOption(recursive);
    if (!context.Parse(parser, QStringLiteral("rmdir"), args))
        return 0;
    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1)
        throw ECliUsage(QStringLiteral("rmdir takes FOLDER."));
    const QString folder = folders.first();
    // Stands before the session and before --recursive is looked at, so the option cannot get
    // round it and no connection is needed to refuse.
    RefuseTopFolder(folder, "rmdir");
    TCliSession(context).Run(false, [&](TStorageEngine& engine) {
        // The user has agreed to lose the inner folders, so the check for them is skipped; the
        // return leaves only this function, not the command.
        if (parser.isSet(recursive)) {
            engine.DeleteFolderTree(folder);
            return;
        }
        // Servers differ here (one keeps a placeholder, another refuses): the user decides.
        const QStringList inside = engine.SubFolders(folder);
        // The folders found are named in the error, so the user sees what --recursive would delete
        // as well. For a folder holding a/b and a/c both are listed, not just the first.
        if (!inside.isEmpty()) {
            QStringList paths;
            for (const QString& each : inside)
                paths << VisibleText(TStorageEngine::FolderPath(each));
            // Thrown before DeleteFolder, so a refused folder keeps its files. The kind ekRefused
            // sets this apart from the errors here that carry no kind.
            throw ECliError(
                QStringLiteral("The folder %1 holds other folders: %2. Delete them first, or delete "
                               "all of it with rmdir --recursive.")
                    .arg(VisibleText(TStorageEngine::FolderPath(TStorageEngine::ToMailboxName(folder))),
                         paths.join(QStringLiteral(", "))),
                TErrorKind::ekRefused);
        }
        // Reached only when SubFolders returned nothing, so this call does not depend on how a
        // server treats a folder with others inside.
        engine.DeleteFolder(folder);
    });
    return 0;
}

// Moving and renaming are one operation here: both names go to RenameFolder, and a NEW under
// another parent makes it a move.
int RunMvdir(TCliContext& context, const QStringList& args) {
    const auto folders =
        Folders(context, args, "mvdir", "Renames or moves a folder with the folders below it.",
                {QStringLiteral("OLD"), QStringLiteral("NEW")});
    if (!folders)
        return 0;
    // Only OLD is tested, since that is the folder that would leave its place. It runs before the
    // session, so a refusal costs no connection.
    RefuseTopFolder(folders->at(0), "mvdir");
    // The order of the two arguments is the order typed, OLD then NEW; swapping them would rename
    // the wrong folder.
    TCliSession(context).Run(
        false, [&](TStorageEngine& engine) { engine.RenameFolder(folders->at(0), folders->at(1)); });
    return 0;
}
