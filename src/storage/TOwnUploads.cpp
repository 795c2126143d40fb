/*
 * Decides from the body structure and the header alone whether a message is the program's own
 * upload, testing the outer multipart's boundary first and reading the From field only when that
 * fits.
 */
#include "storage/TOwnUploads.h"

#include "storage/imap/BodyStructure.h"
#include "storage/mime/HeaderFields.h"
#include "storage/mime/TStoredMessageComposer.h"

namespace {

// The address of "Name <address>" or of a bare "address".
QByteArray SenderAddress(QByteArrayView from) {
    // The last brackets count, so a display name with brackets of its own does no harm: "x <y>"
    // <z> gives z.
    const qsizetype open = from.lastIndexOf('<');
    const qsizetype close = from.lastIndexOf('>');
    if (open >= 0 && close > open)
        return from.sliced(open + 1, close - open - 1).trimmed().toByteArray();
    return from.trimmed().toByteArray();
}

} // namespace

bool IsOwnUpload(QByteArrayView header, const ImapValue& bodyStructure, const QString& account) {
    const QList<TMessagePart> parts = PartsFromBodyStructure(bodyStructure);
    if (parts.isEmpty() || !parts.first().isMultipart ||
        !TStoredMessageComposer::IsDrawnBoundary(TMessagePart::Find(parts.first().params, "boundary")))
        return false;
    // ours reflects the last From field read; the count makes sure it was the only one, so a
    // message with two senders fails even if one is the account.
    int senders = 0;
    bool ours = false;
    for (const THeaderField& field : ParseHeaderFields(header)) {
        if (field.name.compare("From", Qt::CaseInsensitive) != 0)
            continue;
        ++senders;
        ours = QString::fromUtf8(SenderAddress(field.value)).compare(account, Qt::CaseInsensitive) == 0;
    }
    return senders == 1 && ours;
}
