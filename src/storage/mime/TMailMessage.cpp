/*
 * Finds header fields by a linear search in which the first match wins; decoding is a separate
 * step on that raw value.
 */
#include "storage/mime/TMailMessage.h"

#include "storage/mime/EncodedWords.h"

QByteArray TMailMessage::rawField(QByteArrayView name) const {
    for (const THeaderField& field : m_fields)
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    return {};
}

QString TMailMessage::field(QByteArrayView name) const {
    return DecodeHeaderText(rawField(name));
}
