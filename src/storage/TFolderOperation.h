#pragma once

#include "storage/TFolder.h"

class TStorageSession;

// Creating, renaming, deleting and listing folders: mailboxes below the root. A refused CREATE,
// DELETE or RENAME is an error carrying the reason, so a caller never updates its view of the
// folders for a change that did not happen.
class TFolderOperation {
public:
    explicit TFolderOperation(TStorageSession& session) : FSession(session) {}

    // RFC 3501 section 6.3.8: LIST "" * and keep the folders, in the server's order; the root is
    // among them when it exists.
    TFolders List();
    void EnsureRoot();
    void Create(const TFolder& folder);
    void Delete(const TFolder& folder);
    void Rename(const TFolder& from, const TFolder& to);
    // The name the server gives a folder (INBOX._SB.a.b on a server with the prefix "INBOX." and
    // the separator ".").
    QString ServerName(const TFolder& folder);

private:
    TStorageSession& FSession;
};
