/*
 * Cuts code and separator from each line; a bare "250" gives an empty text.
 */
#include "storage/smtp/TSmtpReply.h"

QByteArrayList TSmtpReply::texts() const {
    QByteArrayList out;
    out.reserve(lines.size());
    for (const QByteArray& line : lines)
        out << line.mid(4);
    return out;
}
