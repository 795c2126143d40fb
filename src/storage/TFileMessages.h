#pragma once

#include "storage/TChunkPlan.h"
#include "storage/TSha256.h"
#include "storage/TStorageOptions.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

class QIODevice;

// One file as the messages that store it under a message limit, whichever way they are sent: the
// one message of today's format, or a chunk set. Every message's exact size is known before any
// is sent; the messages are composed and written in order, from 1.
class TFileMessages {
public:
    using TBoundaryMaker = std::function<QByteArray()>;

    // limit 0: no message limit. Throws EStorageError when the limit leaves no room for the file.
    TFileMessages(QFile& file, const QString& name, const QString& user, const TStorageOptions& options,
                  qint64 limit, const TBoundaryMaker& newBoundary);

    const TChunkPlan& Plan() const { return FPlan; }
    int Count() const { return FPlan.Messages(); }
    qint64 FileSize() const { return FPlan.FileSize(); }
    // The part of the file message index carries.
    qint64 Offset(int index) const { return FPlan.Chunked() ? FPlan.Offset(index) : 0; }
    qint64 Length(int index) const { return FPlan.Length(index); }
    // The exact size of message index, as Compose will make it.
    qint64 MessageSize(int index) const;

    // The message index, with its own boundary (a file that is not split keeps the one it was
    // sized with). The last chunk's digest of the whole file reads that chunk's bytes ahead once,
    // so every earlier message must have been written first. Throws when the message would pass
    // the limit.
    TStoredMessageComposer Compose(int index);
    // Encrypts and encodes message index, composed by Compose, into sink.
    void Write(const TStoredMessageComposer& composer, int index, QIODevice& sink);

private:
    // chunks 0: the message of a file that is not split.
    TStoredMessageComposer ComposerFor(qint64 bytes, int index, int chunks, const QByteArray& boundary,
                                       const QByteArray& id, const QByteArray& digest) const;

    QFile& FFile;
    qint64 FSize; // as the file was opened
    QString FName;
    QString FUser;
    const TStorageOptions& FOptions;
    qint64 FLimit;
    TBoundaryMaker FNewBoundary;
    QDateTime FDate;
    QByteArray FSizingBoundary;
    TChunkPlan FPlan;
    QByteArray FId;
    TSha256 FWhole;
    QByteArray FLastDigest; // the last chunk's own digest, read ahead by Compose
};
