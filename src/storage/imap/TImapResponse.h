#pragma once

#include "storage/imap/ImapValue.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One parsed server response (RFC 3501 section 7): a tagged status, an untagged status or data
// response, or a continuation request.
struct TImapResponse {
    enum class Type { Untagged, Tagged, Continuation };
    enum class Status { None, Ok, No, Bad, Bye, Preauth };

    Type type = Type::Untagged;
    QByteArray tag;               // tagged responses only
    Status status = Status::None; // status responses; None for untagged data and continuations
    QByteArray code;              // response code name, upper-cased ("UIDVALIDITY"); empty when none
    QList<ImapValue> codeArgs;    // what follows the code name inside the brackets
    QByteArray text;              // status: everything after the status word, "[CODE ...]" included;
                                  // continuation: the text after "+"
    QList<ImapValue> data;        // untagged data: every value after "* ", e.g. 5, FETCH, (...)
    qint64 heldBytes = 0;         // what the parsed response takes in memory, as the parser counts it

    bool isStatus() const { return status != Status::None; }
    bool isOk() const { return status == Status::Ok; }
    // Untagged data: the upper-cased keyword ("FETCH", "EXISTS", "LIST", "SEARCH"), skipping a
    // leading number.
    QByteArray name() const;
    // Untagged data that starts with a number ("* 5 FETCH", "* 23 EXISTS").
    std::optional<quint32> number() const;
    // Status responses: the text without the response code.
    QByteArray humanText() const;
};
