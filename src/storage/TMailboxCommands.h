#pragma once

#include "storage/TFileInfo.h"
#include "storage/TFolder.h"
#include "storage/imap/TImapListEntry.h"
#include "storage/imap/TImapResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class TStorageSession;

// The mailbox-level steps several operations share, on the session's open connection: opening a
// folder, finding out whether it is there, and removing or moving messages by UID.
class TMailboxCommands {
public:
    explicit TMailboxCommands(TStorageSession& session) : FSession(session) {}

    // RFC 3501 section 6.3.1, restoring the earlier selection afterwards.
    bool Exists(const TFolder& folder);
    // SELECT, or EStorageError saying why the folder cannot be opened.
    void Select(const TFolder& folder);
    // SELECT of a folder. Refused: false for a placeholder (a folder that only holds folders),
    // otherwise EStorageError saying the folder does not exist on the server.
    // select, when given, sends the SELECT of the server's name instead of a plain one.
    using TSelect = std::function<TImapResult(const QString& wireName)>;
    bool Open(const TFolder& folder, const TSelect& select = {});
    // Whether LIST shows the folder (a placeholder counts).
    bool Listed(const TFolder& folder);
    // LIST entries of the folder itself and of every folder below it.
    QList<TImapListEntry> ListTree(const TFolder& folder);
    // RFC 4315 section 1: UIDs are valid only with the UIDVALIDITY they were read under, and only
    // in the mailbox now selected.
    void RequireListedHere(const TFileInfo& file, const TFolder& folder);
    // Select, then RequireListedHere for each of the files.
    void SelectListed(const TFolder& folder, const TFileInfos& files);
    // Flags and, where the server can remove exactly these messages (UIDPLUS), expunges them.
    void RemoveMessages(const QByteArray& uids, const QString& what);
    // RFC 6851 UID MOVE where offered, else UID COPY and the originals removed; answered runs
    // once the server answered the move or copy, whatever it said.
    void MoveMessages(const QByteArray& uids, const TFolder& source, const TFolder& destination,
                      const std::function<void()>& answered = {});

    // The UIDs of listed files; a file in chunks is every chunk found of it.
    static QByteArray UidSet(const TFileInfos& files);

private:
    TStorageSession& FSession;
};
