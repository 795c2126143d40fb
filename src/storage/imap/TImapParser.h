#pragma once

#include "storage/imap/EImapError.h"
#include "storage/imap/TImapResponse.h"

#include <QByteArrayView>

// Turns one framed response (its lines and literals exactly as on the wire, CRLF included) into
// typed values. Pure: no socket, no state. Throws EImapError quoting the offending line when the
// bytes break the response grammar.
class TImapParser {
public:
    // RFC 3501 sections 7 and 9 (response, resp-text, resp-text-code, string, literal, nil, lists).
    static TImapResponse parse(QByteArrayView framed);
    // The error for a reply that breaks the grammar: the reason and the line holding pos, quoted.
    static EImapError grammarError(QByteArrayView reason, QByteArrayView framed, qsizetype pos);
    // The line of framed that holds byte offset pos, quoted for an error message.
    static QByteArray quoteLine(QByteArrayView framed, qsizetype pos);
};
