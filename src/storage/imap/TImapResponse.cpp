/*
 * Derives the keyword, leading number and readable text from a parsed response.
 */
#include "storage/imap/TImapResponse.h"

QByteArray TImapResponse::name() const {
    for (const ImapValue& v : data) {
        if (v.kind == ImapValue::Kind::Number)
            continue;
        // A first non-number that is no atom gives an empty name.
        return v.kind == ImapValue::Kind::Atom ? v.text.toUpper() : QByteArray();
    }
    return {};
}

std::optional<quint32> TImapResponse::number() const {
    if (data.isEmpty() || data.first().kind != ImapValue::Kind::Number)
        return std::nullopt;
    // A Number may exceed 32 bits; then nothing is returned.
    bool ok = false;
    const quint32 n = data.first().text.toUInt(&ok);
    return ok ? std::optional<quint32>(n) : std::nullopt;
}

QByteArray TImapResponse::humanText() const {
    if (!text.startsWith('['))
        return text;
    // "[ALERT] Disk full" gives "Disk full".
    const qsizetype close = text.indexOf(']');
    return close < 0 ? text : text.mid(close + 1).trimmed();
}
