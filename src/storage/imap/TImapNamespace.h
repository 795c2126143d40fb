#pragma once

#include "storage/imap/TImapResult.h"

#include <QString>

#include <optional>

// Where a user's own mailboxes sit on a server (RFC 2342): the first personal namespace of a
// NAMESPACE reply, e.g. (("INBOX." ".")) on Courier and Debian's Cyrus, (("" "/")) on Dovecot.
struct TImapNamespace {
    QString prefix;    // decoded from modified UTF-7; empty for the top level
    QString separator; // empty when the server keeps no hierarchy (NIL)

    // From the untagged responses of a NAMESPACE command; nothing when none names a personal
    // namespace (a NIL first list, or no NAMESPACE response at all).
    static std::optional<TImapNamespace> fromResult(const TImapResult& result);
};
