#pragma once

#include "storage/imap/TImapResponse.h"

#include <QByteArrayList>
#include <QString>

#include <optional>

// One untagged LIST reply: "* LIST (\HasNoChildren) "/" _SB/a".
struct TImapListEntry {
    QByteArrayList attributes; // "\Noselect", "\HasChildren", ...
    QByteArray delimiter;      // empty for NIL
    QByteArray wireName;       // the name as the server sent it (atom, quoted string or literal)
    QString name;              // decoded from modified UTF-7; when that fails, wireName as UTF-8
    bool nameDecoded = false;  // false when the name was not valid modified UTF-7

    // RFC 3501 section 7.2.2; nothing for other responses and LIST replies of three values or less.
    static std::optional<TImapListEntry> from(const TImapResponse& response);
    // Attributes compare without regard to case (RFC 3501 section 9: flag names).
    bool hasAttribute(const char* attribute) const;
};
