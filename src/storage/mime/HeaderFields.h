#pragma once

#include <QByteArray>
#include <QList>

struct THeaderField {
    QByteArray name;  // as written
    QByteArray value; // unfolded, white space around it removed, encoded-words still in it
};

// RFC 5322 section 2.2: the header fields up to the first empty line, continuation lines joined
// to their field. Lines that are not a field (no colon, or a name with white space) are skipped.
// Accepts CR LF or bare LF line ends.
QList<THeaderField> ParseHeaderFields(QByteArrayView header);
