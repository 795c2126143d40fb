/*
 * Turns a parsed LIST response into an entry with its attributes, delimiter and mailbox name, or
 * gives nothing when the shape does not fit.
 */
#include "storage/imap/TImapListEntry.h"

#include "storage/imap/TModifiedUtf7.h"

std::optional<TImapListEntry> TImapListEntry::from(const TImapResponse& response) {
    // Indexes up to 3 are read below, so at least four values are needed; further ones are
    // ignored.
    if (response.isStatus() || response.name() != "LIST" || response.data.size() <= 3)
        return std::nullopt;
    const ImapValue& attributes = response.data[1];
    const ImapValue& name = response.data[3];
    if (!attributes.isList() || !(name.isText() || name.isNil()))
        return std::nullopt;
    TImapListEntry entry;
    for (const ImapValue& a : attributes.items)
        entry.attributes << a.text;
    entry.delimiter = response.data[2].text;
    entry.wireName = name.text;
    const std::optional<QString> decoded = TModifiedUtf7::decode(entry.wireName);
    entry.nameDecoded = decoded.has_value();
    // A name that is not valid modified UTF-7 is still shown, read as UTF-8; nameDecoded tells the
    // two cases apart, and wireName keeps the server's bytes.
    entry.name = decoded ? *decoded : QString::fromUtf8(entry.wireName);
    return entry;
}

bool TImapListEntry::hasAttribute(const char* attribute) const {
    for (const QByteArray& a : attributes) {
        if (a.compare(attribute, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
