/*
 * Converts chunk descriptions to mail header text and back, and builds or strips the name a chunk
 * is stored under. Parsing is strict about numbers and hex digits but skips parameters it does not
 * know. A chunk's name is not taken apart: the expected suffix is built again from index and count
 * and compared with the name's end.
 */
#include "storage/mime/TChunkHeader.h"

#include <QList>

namespace {

int NumberWidth(int count) {
    // Counts up to 999 give 3 and 1000 gives 4, so all chunks of one set get the same width.
    return std::max(3, int(QString::number(count).size()));
}

bool IsHex(QByteArrayView text, qsizetype length) {
    if (text.size() != length)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// A decimal number without sign, as strict as the writer is.
std::optional<qint64> Number(QByteArrayView text) {
    // At most 18 digits keep the value below 10^18, which fits in a qint64, so the multiplication
    // below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

QByteArray TChunkHeader::FieldLines() const {
    QByteArray lines = QByteArray(FieldName) + ": " + QByteArray::number(Index) + '/' +
                       QByteArray::number(Count) + "; size=" + QByteArray::number(WholeSize) + ";\r\n";
    // The leading space makes this a continuation line of the folded field; without it a mail
    // reader would take "id=" for the start of a new field.
    lines += " id=" + Id.toHex();
    if (!Sha256.isEmpty())
        lines += ";\r\n sha256=" + Sha256.toHex();
    lines += "\r\n";
    return lines;
}

std::optional<TChunkHeader> TChunkHeader::Parse(QByteArrayView value) {
    const QList<QByteArray> items = value.toByteArray().split(';');
    TChunkHeader header;
    const QByteArray position = items.first().trimmed();
    const qsizetype slash = position.indexOf('/');
    // Without a slash, slash is -1: the clamp then gives an empty index, and the test below
    // rejects the value.
    const auto index = Number(position.left(std::max<qsizetype>(slash, 0)));
    const auto count = Number(position.mid(slash + 1));
    // The range is checked while the numbers are still 64 bits wide, so the casts to int lose
    // nothing.
    if (slash < 0 || !index || !count || *index < 1 || *count < 1 || *index > *count || *count > 999999)
        return std::nullopt;
    header.Index = int(*index);
    header.Count = int(*count);
    bool haveSize = false;
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray item = items[i].trimmed();
        const qsizetype equals = item.indexOf('=');
        // Skips items with no "=" or no name before it, such as the empty one after a trailing
        // ";".
        if (equals <= 0)
            continue;
        const QByteArray key = item.left(equals).trimmed().toLower();
        const QByteArray text = item.mid(equals + 1).trimmed();
        if (key == "size") {
            const auto size = Number(text);
            if (!size)
                return std::nullopt;
            header.WholeSize = *size;
            haveSize = true;
        } else if (key == "id") {
            if (!IsHex(text, IdBytes * 2))
                return std::nullopt;
            header.Id = QByteArray::fromHex(text);
        } else if (key == "sha256") {
            if (!IsHex(text, 64))
                return std::nullopt;
            header.Sha256 = QByteArray::fromHex(text);
        }
    }
    // An accepted id is 32 hex digits, so an empty Id means that the parameter was missing. A
    // missing sha256 is allowed.
    if (!haveSize || header.Id.isEmpty())
        return std::nullopt;
    return header;
}

QString TChunkHeader::ChunkName(const QString& fileName, int index, int count) {
    const int width = NumberWidth(count);
    return fileName + QStringLiteral(".chunk-%1-of-%2")
                          .arg(index, width, 10, QLatin1Char('0'))
                          .arg(count, width, 10, QLatin1Char('0'));
}

QString TChunkHeader::FileNameOf(const QString& chunkName, int index, int count) {
    const QString suffix = ChunkName(QString(), index, count);
    // With index 2 and count 120 the suffix is ".chunk-002-of-120", so "a.bin.chunk-002-of-120"
    // gives "a.bin". A name that is nothing but the suffix is refused too.
    if (chunkName.size() <= suffix.size() || !chunkName.endsWith(suffix))
        return {};
    return chunkName.chopped(suffix.size());
}
