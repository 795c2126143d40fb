#include "storage/imap/BodyStructure.h"

#include "storage/imap/ImapValue.h"

namespace {

// Deeper nesting than any real mail program writes; stops a hostile structure from exhausting
// the stack.
constexpr int MaxDepth = 64;

const ImapValue& itemAt(const ImapValue& list, qsizetype index) {
    static const ImapValue nil;
    return index < list.items.size() ? list.items[index] : nil;
}

QByteArray textOf(const ImapValue& value) {
    return value.isText() ? value.text : QByteArray();
}

// body-fld-param: ( string string ... ) or NIL
TBodyParameters paramsOf(const ImapValue& value) {
    TBodyParameters params;
    if (!value.isList())
        return params;
    for (qsizetype i = 0; i + 1 < value.items.size(); i += 2)
        params.append({textOf(value.items[i]), textOf(value.items[i + 1])});
    return params;
}

// body-fld-dsp: ( string body-fld-param ) or NIL
void readDisposition(const ImapValue& value, TMessagePart& part) {
    if (!value.isList())
        return;
    part.disposition = textOf(itemAt(value, 0));
    part.dispositionParams = paramsOf(itemAt(value, 1));
}

QByteArray childSection(const QByteArray& parent, qsizetype index) {
    const QByteArray number = QByteArray::number(index + 1);
    return parent.isEmpty() ? number : parent + '.' + number;
}

void addBody(const ImapValue& body, int parentIndex, const QByteArray& path, int depth,
             QList<TMessagePart>& parts) {
    if (!body.isList() || body.items.isEmpty() || depth > MaxDepth)
        return;
    TMessagePart part;
    part.parentIndex = parentIndex;
    if (body.items.front().isList()) {
        // body-type-mpart: 1*body SP media-subtype [SP body-ext-mpart]
        qsizetype children = 0;
        while (children < body.items.size() && body.items[children].isList())
            ++children;
        part.isMultipart = true;
        part.mediaType = "multipart";
        part.subtype = textOf(itemAt(body, children));
        part.params = paramsOf(itemAt(body, children + 1));
        readDisposition(itemAt(body, children + 2), part);
        const int index = int(parts.size());
        parts.append(part);
        for (qsizetype i = 0; i < children; ++i)
            addBody(body.items[i], index, childSection(path, i), depth + 1, parts);
        return;
    }
    // body-type-1part: type, subtype, params, id, description, encoding, octets, then by type
    part.mediaType = textOf(itemAt(body, 0));
    part.subtype = textOf(itemAt(body, 1));
    part.params = paramsOf(itemAt(body, 2));
    part.id = textOf(itemAt(body, 3));
    part.description = textOf(itemAt(body, 4));
    part.encoding = textOf(itemAt(body, 5));
    bool sized = false;
    const qint64 octets = textOf(itemAt(body, 6)).toLongLong(&sized);
    part.octets = sized ? octets : -1;
    // The disposition follows MD5, which follows the lines of a text part, or the envelope, body
    // and lines of an encapsulated message.
    qsizetype md5At = 7;
    if (part.mediaType.compare("text", Qt::CaseInsensitive) == 0)
        md5At = 8;
    else if (itemAt(body, 7).isList() && itemAt(body, 8).isList())
        md5At = 10;
    readDisposition(itemAt(body, md5At + 1), part);
    part.section = path.isEmpty() ? QByteArray("1") : path;
    parts.append(part);
}

} // namespace

QList<TMessagePart> PartsFromBodyStructure(const ImapValue& body) {
    QList<TMessagePart> parts;
    addBody(body, -1, QByteArray(), 0, parts);
    return parts;
}
