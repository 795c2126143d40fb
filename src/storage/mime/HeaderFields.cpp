/*
 * Splits a raw header block into name and value pairs in one pass over its lines, with inField
 * remembering whether the line before opened or continued an accepted field.
 */
#include "storage/mime/HeaderFields.h"

namespace {

bool isValidName(QByteArrayView name) {
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (uchar(c) <= 32 || uchar(c) >= 127)
            return false;
    return true;
}

} // namespace

QList<THeaderField> ParseHeaderFields(QByteArrayView header) {
    QList<THeaderField> fields;
    bool inField = false; // whether continuation lines belong to the last field
    qsizetype at = 0;
    while (at < header.size()) {
        qsizetype end = header.indexOf('\n', at);
        if (end < 0)
            end = header.size();
        QByteArrayView line = header.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.front() == ' ' || line.front() == '\t') {
            // After a skipped line inField is false, so its continuation lines are dropped with it
            // instead of joining the field before.
            if (inField)
                fields.last().value += line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = colon > 0 ? line.first(colon).trimmed() : QByteArrayView();
        inField = isValidName(name);
        if (inField)
            fields.append({name.toByteArray(), line.sliced(colon + 1).toByteArray()});
    }
    // Trimming waits until the pieces are joined: " a" and " b" become " a b" first, then "a b".
    for (THeaderField& field : fields)
        field.value = field.value.trimmed();
    return fields;
}
