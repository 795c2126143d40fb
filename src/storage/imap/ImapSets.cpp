/*
 * Converts between the text of a set and its numbers: one function parses a set into ranges, the
 * other sorts numbers and packs them into sets of limited length.
 */
#include "storage/imap/ImapSets.h"

#include <algorithm>

namespace {

// RFC 9051 section 9: nz-number, at most 4294967295.
bool ReadNumber(QByteArrayView text, quint32& number) {
    // Ten digits at most keep the value within 64 bits, so the conversion cannot overflow and the
    // last comparison can reject 4294967296 and above.
    if (text.isEmpty() || text.size() > 10 || text.front() == '0')
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const qint64 value = text.toLongLong();
    number = quint32(value);
    return value <= 0xffffffffLL;
}

} // namespace

std::optional<QList<std::pair<quint32, quint32>>> ParseSequenceSet(QByteArrayView set) {
    if (set.isEmpty())
        return std::nullopt;
    QList<std::pair<quint32, quint32>> ranges;
    for (const QByteArrayView element : set.toByteArray().split(',')) {
        const qsizetype colon = element.indexOf(':');
        quint32 first = 0;
        quint32 last = 0;
        // Without a colon the element serves as both ends, so "41" becomes the range 41 to 41. An
        // empty element, as in "1,,2", fails in ReadNumber and voids the set.
        if (!ReadNumber(colon < 0 ? element : element.first(colon), first) ||
            !ReadNumber(colon < 0 ? element : element.sliced(colon + 1), last))
            return std::nullopt;
        ranges.append({qMin(first, last), qMax(first, last)});
    }
    return ranges;
}

QByteArrayList CompactSequenceSets(QList<quint32> numbers, qsizetype mostBytes) {
    std::sort(numbers.begin(), numbers.end());
    if (numbers.isEmpty())
        return {};
    QByteArrayList sets{QByteArray()};
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        // Equal neighbours join a run as well as successors do: 3,3,4,5,9 gives "3:5,9".
        while (j + 1 < numbers.size() && numbers[j + 1] <= numbers[j] + 1)
            ++j;
        QByteArray range = QByteArray::number(numbers[i]);
        if (numbers[j] != numbers[i])
            range += ':' + QByteArray::number(numbers[j]);
        if (sets.last().size() + range.size() >= mostBytes)
            sets.append(QByteArray());
        if (!sets.last().isEmpty())
            sets.last() += ',';
        sets.last() += range;
        i = j + 1;
    }
    return sets;
}
