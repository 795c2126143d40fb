#pragma once

#include "storage/imap/TImapResult.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QIODevice>
#include <QList>

#include <functional>
#include <optional>

// One message of an APPEND: its flags ("(\\Seen)" or empty), its exact size, which the literal
// announces before the first byte, and a function that writes exactly that many bytes to the
// device it is given. The device fails a write past the size; whatever the function throws ends
// the command without storing anything.
struct TImapAppendMessage {
    QByteArray flags;
    qint64 size = 0;
    std::function<void(QIODevice&)> write;
};

// RFC 4315 section 3: the UIDs that the APPENDUID code of an APPEND's reply gives, in order, or
// none when the reply carries no such code.
QList<quint32> AppendedUids(const TImapResult& result);

// RFC 7889 section 3: the APPENDLIMIT=n among capabilities (upper-cased, as the client keeps
// them), or nothing when the server states no limit that holds for every mailbox.
std::optional<qint64> AppendLimit(const QByteArrayList& capabilities);
