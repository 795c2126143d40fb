#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Mailbox names on the wire: modified UTF-7 (RFC 3501 section 5.1.3).
class TModifiedUtf7 {
public:
    static QByteArray encode(const QString& name);
    // The decoded name, or nothing when the bytes are not valid modified UTF-7.
    static std::optional<QString> decode(QByteArrayView wire);
    // The decoded name; bytes that are not valid modified UTF-7 are taken as they came (as UTF-8,
    // which also covers servers that send UTF-8 names).
    static QString decodeOrRaw(QByteArrayView wire);
};
