#pragma once

#include "storage/TFileInfo.h"

#include <QByteArray>
#include <QString>

class QTemporaryDir;
class TStorageSession;

// A stored file read back into a private temporary file, with what re-encrypting it needs to know
// of its plain bytes: their SHA-256 and whether they can be told from random bytes.
struct TStoredCopy {
    QString Path;   // the plain file, readable by its owner only
    int Format = 0; // the container format that was read
    QByteArray Sha256;
    bool Verified = false; // read from a container that checks itself: format 2, or a chunk set
    bool LooksLikeData = false;
};

// Reads stored copies with a pass phrase of the caller's choice into files of a private
// temporary directory, each removed again by the caller or with the directory.
class TStoredCopyReader {
public:
    TStoredCopyReader(TStorageSession& session, const QTemporaryDir& directory)
        : FSession(session), FDirectory(directory) {}

    // Reads file with passphrase: either format when onlyFormat2 is false. Throws what the download
    // threw, with the temporary file's path replaced by the stored name; the file is gone then.
    TStoredCopy Read(const TFileInfo& file, const QByteArray& passphrase, bool onlyFormat2);

private:
    QString NewPath();

    TStorageSession& FSession;
    const QTemporaryDir& FDirectory;
    int FNext = 0;
};
