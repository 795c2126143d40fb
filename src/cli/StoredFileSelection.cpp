/*
 * Turns the file names typed on a command line into entries of a folder's listing, and those
 * entries into the messages that carry them. SelectStoredFiles and WholeMessages tell entries
 * apart by address, so a selection and the listing handed over with it have to come from one
 * listing that is still held. A problem leaves as an exception before a result is returned, so a
 * caller gets the full answer or none.
 */
#include "cli/StoredFileSelection.h"

#include "cli/CliErrors.h"
#include "cli/TCliContext.h"
#include "storage/EStorageError.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"

#include <QSet>

QString SizeText(qint64 size) {
    if (size < 0)
        return QStringLiteral("size unknown");
    return size == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(size);
}

// A placeholder lists nothing; a folder that is not there is named by the engine, and the
// refusal's reason says so.
TFileInfos ListExistingFolder(TStorageEngine& engine, const QString& folder) {
    // The listing would log in again after a refusal; the refusal is the answer.
    if (engine.ConnectIfNeeded() && !engine.LoginRefusal().isEmpty())
        throw EStorageError(QStringLiteral("The server refused the login: %1").arg(engine.LoginRefusal()),
                            TErrorKind::ekLoginRefused, engine.LoginRefusal());
    try {
        return engine.ListFiles(folder);
    } catch (const EStorageError& e) {
        // A refusal for another reason goes on as the same exception, with its kind and reason
        // intact for the caller.
        if (e.Reason() != TRefusalReason::rrMissing)
            throw;
        throw ECliError(QStringLiteral("%1 (stowbox-cli folders)").arg(e.Message()), TErrorKind::ekRefused);
    }
}

TFileInfos SelectStoredFiles(const TFileInfos& listing, const QStringList& names, bool all,
                             const QString& mailbox) {
    TFileInfos selection;
    // Holds addresses, not names: two stored files may share a name and both belong in the
    // selection when all is set, while a NAME typed twice must add its file once.
    QSet<const TFileInfo*> taken;
    QStringList problems;
    for (const QString& name : names) {
        TFileInfos matches;
        for (const auto& file : listing) {
            if (file->FileName == name)
                matches << file;
        }
        if (matches.isEmpty()) {
            // Collected instead of thrown, so that one run reports what is wrong with the later
            // NAMEs as well.
            problems << QStringLiteral(
                            "No stored file is named \"%1\" in \"%2\" (stowbox-cli ls lists them).")
                            .arg(VisibleText(name), VisibleText(mailbox));
            continue;
        }
        if (matches.size() > 1 && !all) {
            QStringList sizes;
            for (const auto& file : matches)
                sizes << SizeText(file->Size);
            problems << QStringLiteral("%1 stored files are named \"%2\" in \"%3\": %4; use --all to act on "
                                       "all of them.")
                            .arg(matches.size())
                            .arg(VisibleText(name), VisibleText(mailbox), sizes.join(QStringLiteral(", ")));
            continue;
        }
        for (const auto& file : matches) {
            if (!taken.contains(file.get())) {
                taken.insert(file.get());
                selection << file;
            }
        }
    }
    if (!problems.isEmpty())
        throw ECliError(problems.join(QLatin1Char('\n')));
    return selection;
}

// With message 7 carrying a.txt and b.txt, choosing both returns one entry, the one chosen first;
// choosing a.txt alone throws and names b.txt.
TFileInfos WholeMessages(const TFileInfos& selection, const TFileInfos& listing) {
    QSet<const TFileInfo*> chosen;
    for (const auto& file : selection)
        chosen.insert(file.get());
    TFileInfos messages;
    QSet<quint32> uids;
    for (const auto& file : selection) {
        // The first entry of a message has already checked it against the whole listing, so later
        // ones add nothing.
        if (uids.contains(file->Uid))
            continue;
        uids.insert(file->Uid);
        messages << file;
        QStringList others;
        for (const auto& other : listing) {
            if (other->Uid == file->Uid && !chosen.contains(other.get()))
                others << QStringLiteral("\"%1\"").arg(VisibleText(other->FileName));
        }
        if (!others.isEmpty())
            throw ECliError(QStringLiteral("\"%1\" is stored in one message together with %2, which would go "
                                           "with it; name them too.")
                                .arg(VisibleText(file->FileName), others.join(QStringLiteral(", "))));
    }
    return messages;
}
