#pragma once

#include "storage/imap/ImapValue.h"
#include "storage/imap/TImapResponse.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// The items of one untagged FETCH response ("* 5 FETCH (UID 9 BODYSTRUCTURE (...))").
struct TImapFetchedMessage {
    quint32 sequence = 0;
    // Item names upper-cased as the server sent them: "UID", "FLAGS", "RFC822.HEADER",
    // "BODYSTRUCTURE", "BODY[2]", "BODY[HEADER]".
    QList<std::pair<QByteArray, ImapValue>> items;

    // The value of the named item (matched without regard to case), or nullptr.
    const ImapValue* item(QByteArrayView name) const;
    std::optional<quint32> uid() const;

    // RFC 3501 section 7.4.2; nothing when the response is not a well-formed FETCH.
    static std::optional<TImapFetchedMessage> from(const TImapResponse& response);
};
