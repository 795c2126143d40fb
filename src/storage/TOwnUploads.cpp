#include "storage/TOwnUploads.h"

#include "storage/imap/BodyStructure.h"
#include "storage/mime/HeaderFields.h"

namespace {

constexpr qsizetype BoundaryLength = 34;

bool IsBoundaryCharacter(char c) {
    return (c >= '1' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The address of "Name <address>" or of a bare "address".
QByteArray SenderAddress(QByteArrayView from) {
    const qsizetype open = from.lastIndexOf('<');
    const qsizetype close = from.lastIndexOf('>');
    if (open >= 0 && close > open)
        return from.sliced(open + 1, close - open - 1).trimmed().toByteArray();
    return from.trimmed().toByteArray();
}

} // namespace

bool IsComposerBoundary(QByteArrayView boundary) {
    if (boundary.size() != BoundaryLength)
        return false;
    const qsizetype mark = boundary.indexOf("=_");
    if (mark < 1 || mark > BoundaryLength - 2)
        return false;
    for (qsizetype i = 0; i < boundary.size(); ++i) {
        if (i != mark && i != mark + 1 && !IsBoundaryCharacter(boundary[i]))
            return false;
    }
    return true;
}

bool IsOwnUpload(QByteArrayView header, const ImapValue& bodyStructure, const QString& account) {
    const QList<TMessagePart> parts = PartsFromBodyStructure(bodyStructure);
    if (parts.isEmpty() || !parts.first().isMultipart ||
        !IsComposerBoundary(TMessagePart::Find(parts.first().params, "boundary")))
        return false;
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
