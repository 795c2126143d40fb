#pragma once

#include "storage/mime/TMailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct ImapValue;
struct TChunkSet;

// The header fields a listing fetches (BODY.PEEK[HEADER.FIELDS (...)]) and keeps with its entries;
// a field added here is fetched and kept too. The rest of the header is never fetched.
inline constexpr const char* ListedHeaderFields[] = {
    "Subject",
    "Date",
    "X-Stowbox-Chunk",
};

// One stored file as a listing found it: a small record, so a folder of many files costs little;
// nothing else of the fetched message is kept.
struct TFileInfo {
    QString Mailbox;  // the listed folder's mailbox name
    QString FileName; // the plain file name
    QString Location; // the same mailbox name once more
    qint64 Size = -1; // plain size from the Subject; -1 when it does not give it or gives one no
                      // stored file can have (ContainerSizeLimit or more)
    // The message's ListedHeaderFields as fetched, without a part list; the entries of one message
    // share it and it goes with the last of them.
    std::shared_ptr<const TMailMessage> Message;
    int MessageNumber = 0;   // sequence number at the time of the listing
    int PartIndex = -1;      // position of the file's part in the message's part list
    quint32 Uid = 0;         // the message's UID, valid within UidValidity
    quint32 UidValidity = 0; // the mailbox's UIDVALIDITY at the time of the listing
    QByteArray Section;      // the part's section number for BODY[...]
    qint64 Octets = -1;      // the part's encoded size as BODYSTRUCTURE gives it; -1 unknown
    // A file stored as several chunk messages: all of them; null for a file in one message.
    std::shared_ptr<const TChunkSet> Chunks;
};

// A listing: shared references, so the window and the engine can hold the same entries.
using TFileInfos = QList<std::shared_ptr<TFileInfo>>;

// The entries of one fetched message: one for every part whose transfer encoding is base64, in part
// order, with its file name from the part and its size from the Subject's token list. No base64
// part gives no entry. An empty header (a refused fetch) gives sizes of -1; a NIL structure gives
// no parts and so no entry. Of the header, the entries keep the ListedHeaderFields.
TFileInfos MakeFileInfos(const QString& mailbox, int messageNumber, quint32 uid, quint32 uidValidity,
                         QByteArrayView header, const ImapValue& bodyStructure);
