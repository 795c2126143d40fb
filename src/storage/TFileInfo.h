#pragma once

#include "storage/mime/TMailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct ImapValue;
struct TChunkSet;

// One stored file as a listing found it.
struct TFileInfo {
    QString Mailbox;  // the listed folder's mailbox name
    QString FileName; // the plain file name
    QString Location; // the same mailbox name once more
    qint64 Size = -1; // plain size from the Subject; -1 when it does not give it or gives one no
                      // stored file can have (ContainerSizeLimit or more)
    // The fetched message; the entries of one message share it and it goes with the last of them.
    std::shared_ptr<const TMailMessage> Message;
    int MessageNumber = 0;              // sequence number at the time of the listing
    const TMessagePart* Part = nullptr; // the entry of Message->parts() that carries the file
    int PartIndex = -1;                 // its position in that list
    quint32 Uid = 0;                    // the message's UID, valid within UidValidity
    quint32 UidValidity = 0;            // the mailbox's UIDVALIDITY at the time of the listing
    QByteArray Section;                 // the part's section number for BODY[...]
    // A file stored as several chunk messages: all of them; null for a file in one message.
    std::shared_ptr<const TChunkSet> Chunks;
};

// A listing: shared references, so the window and the engine can hold the same entries.
using TFileInfos = QList<std::shared_ptr<TFileInfo>>;

// The entries of one fetched message: one for every part whose transfer encoding is base64, in part
// order, with its file name from the part and its size from the Subject's token list. No base64
// part gives no entry. An empty header (a refused fetch) gives sizes of -1; a NIL structure gives
// no parts and so no entry.
TFileInfos MakeFileInfos(const QString& mailbox, int messageNumber, quint32 uid, quint32 uidValidity,
                         QByteArrayView header, const ImapValue& bodyStructure);
