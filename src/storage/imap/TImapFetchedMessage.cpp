/*
 * Turns a parsed FETCH response into name and value pairs and looks items up in them, giving
 * nothing instead of throwing when the shape or a number is wrong.
 */
#include "storage/imap/TImapFetchedMessage.h"

// With duplicate names the first one wins. The pointer leads into items and is valid only while
// that list is unchanged.
const ImapValue* TImapFetchedMessage::item(QByteArrayView name) const {
    for (const auto& [key, value] : items) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

std::optional<quint32> TImapFetchedMessage::uid() const {
    const ImapValue* v = item("UID");
    if (!v || v->kind != ImapValue::Kind::Number)
        return std::nullopt;
    // A number above 4294967295 does not fit and gives nothing, not a truncated UID.
    bool ok = false;
    const quint32 n = v->text.toUInt(&ok);
    return ok ? std::optional<quint32>(n) : std::nullopt;
}

std::optional<TImapFetchedMessage> TImapFetchedMessage::from(const TImapResponse& response) {
    const std::optional<quint32> sequence = response.number();
    if (!sequence || response.name() != "FETCH" || response.data.size() != 3 || !response.data[2].isList())
        return std::nullopt;
    const QList<ImapValue>& list = response.data[2].items;
    // Names and values alternate, so an odd count means a name without its value; the loop below
    // relies on this when it reads i + 1.
    if (list.size() % 2 != 0)
        return std::nullopt;
    TImapFetchedMessage message;
    message.sequence = *sequence;
    message.items.reserve(list.size() / 2);
    for (qsizetype i = 0; i < list.size(); i += 2) {
        if (list[i].kind != ImapValue::Kind::Atom)
            return std::nullopt;
        message.items.append({list[i].text.toUpper(), list[i + 1]});
    }
    return message;
}
