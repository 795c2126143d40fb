/*
 * Picks the first usable personal namespace out of the NAMESPACE responses, passing over malformed
 * entries instead of failing on them.
 */
#include "storage/imap/TImapNamespace.h"

#include "storage/imap/TModifiedUtf7.h"

// RFC 2342 section 5: "* NAMESPACE" personal other shared, each NIL or a list of
// (prefix delimiter [extensions]).
std::optional<TImapNamespace> TImapNamespace::fromResult(const TImapResult& result) {
    for (const TImapResponse* response : result.responses("NAMESPACE")) {
        // data[0] is the keyword itself, so data[1] is the personal list.
        if (response->data.size() < 2 || !response->data[1].isList())
            continue;
        for (const ImapValue& space : response->data[1].items) {
            if (!space.isList() || space.items.size() < 2 || !space.items[0].isText())
                continue;
            const ImapValue& separator = space.items[1];
            // NIL is accepted as a separator; the parser leaves its text empty, so the returned
            // separator is empty too.
            if (!separator.isText() && !separator.isNil())
                continue;
            return TImapNamespace{TModifiedUtf7::decodeOrRaw(space.items[0].text),
                                  QString::fromUtf8(separator.text)};
        }
    }
    return std::nullopt;
}
