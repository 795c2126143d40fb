#pragma once

#include "storage/imap/TImapFetchedMessage.h"
#include "storage/imap/TImapListEntry.h"
#include "storage/imap/TImapResponse.h"

#include <QList>

// What one command brought back: the tagged reply and the untagged responses that arrived while
// it ran, in order. A refused command (NO, BAD) is a result like any other; callers decide.
struct TImapResult {
    TImapResponse tagged; // status Ok, No or Bad; None when no tagged reply came
    QList<TImapResponse> untagged;

    // Whether the server answered OK.
    bool ok() const { return tagged.status == TImapResponse::Status::Ok; }
    // The server's tagged reply text, "[CODE ...]" included, for error messages.
    const QByteArray& text() const { return tagged.text; }

    // Untagged data responses with this keyword ("FETCH", "LIST", "SEARCH", "EXISTS").
    QList<const TImapResponse*> responses(QByteArrayView name) const;
    // Every FETCH response, in the server's order.
    QList<TImapFetchedMessage> fetched() const;
    // Every LIST response of more than three values, in the server's order.
    QList<TImapListEntry> listEntries() const;
    // The numbers of every SEARCH response and of the ALL set of every ESEARCH response to this
    // command (RFC 4731, RFC 9051 section 7.3.4: IMAP4rev2 servers answer SEARCH with it), ranges
    // expanded, in the server's order.
    QList<quint32> searchNumbers() const;
    // How many numbers searchNumbers() gives, counted without expanding ranges; -1 when an
    // ESEARCH set is malformed.
    qint64 searchCount() const;
};
