#pragma once

#include "storage/mime/HeaderFields.h"
#include "storage/mime/TMessagePart.h"

#include <QString>

// A fetched message as the listing reads it: its header fields and its part list. Entries of the
// part list stay where they are while the message lives, so a listing may point at them.
class TMailMessage {
public:
    TMailMessage() = default;
    TMailMessage(QList<THeaderField> fields, QList<TMessagePart> parts)
        : m_fields(std::move(fields)), m_parts(std::move(parts)) {}

    const QList<THeaderField>& headerFields() const { return m_fields; }
    const QList<TMessagePart>& parts() const { return m_parts; }

    // The first field of that name (case ignored), unfolded but not decoded; empty when missing.
    QByteArray rawField(QByteArrayView name) const;
    // The same with its encoded-words decoded.
    QString field(QByteArrayView name) const;
    QString subject() const { return field("Subject"); }

private:
    QList<THeaderField> m_fields;
    QList<TMessagePart> m_parts;
};
