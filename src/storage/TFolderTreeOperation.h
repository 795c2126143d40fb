#pragma once

#include "storage/TFolder.h"

class TStorageSession;

// A folder with the folders inside it: what it holds, and deleting it whole. Servers differ on a
// DELETE of a mailbox that has children (Dovecot keeps a placeholder, Cyrus refuses), so the tree
// goes deepest first and no folder is deleted while one inside it is left.
class TFolderTreeOperation {
public:
    struct TSize {
        qsizetype SubFolders = 0;
        qint64 Files = 0;
    };

    explicit TFolderTreeOperation(TStorageSession& session) : FSession(session) {}

    // Every folder below folder at any depth, in the server's order.
    TFolders SubFolders(const TFolder& folder);
    // The folders below it and the stored files in it and in them.
    TSize Measure(const TFolder& folder);
    // Deepest first; a folder's stored files go with it. A folder that cannot be deleted keeps the
    // folders above it; the error then names each folder left and why.
    void Delete(const TFolder& folder);

private:
    TStorageSession& FSession;
};
