#include "storage/mime/HeaderFolding.h"

#include <QList>

namespace {

struct Break {
    qsizetype pieceEnd; // the piece before the break is line[start, pieceEnd)
    qsizetype restFrom; // the continuation line carries line[restFrom, ...) after its space
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QList<Break> breaksOf(QByteArrayView line, qsizetype commaBreaksFrom) {
    QList<Break> breaks;
    const qsizetype colon = line.indexOf(':');
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (i <= colon + 1) {
            continue;
        } else if (c == ' ' && !isBlank(line[i - 1])) {
            breaks.append({i, i + 1});
        } else if (c == ',' && i >= commaBreaksFrom && i + 1 < line.size() && !isBlank(line[i + 1])) {
            breaks.append({i + 1, i + 1});
        }
    }
    return breaks;
}

} // namespace

QByteArray FoldHeaderLine(QByteArrayView line, qsizetype commaBreaksFrom) {
    if (line.size() <= FoldedLineLength)
        return line.toByteArray();
    const QList<Break> breaks = breaksOf(line, commaBreaksFrom);
    QByteArray folded;
    qsizetype start = 0;
    qsizetype lead = 0; // the space that begins a continuation line
    qsizetype next = 0; // first break not yet passed
    while (lead + line.size() - start > FoldedLineLength) {
        while (next < breaks.size() && breaks[next].pieceEnd <= start)
            ++next;
        if (next == breaks.size())
            break;
        // The last break that keeps the line short enough, else the first one there is.
        qsizetype chosen = next;
        for (qsizetype k = next; k < breaks.size() && lead + breaks[k].pieceEnd - start <= FoldedLineLength;
             ++k)
            chosen = k;
        folded += line.sliced(start, breaks[chosen].pieceEnd - start);
        folded += "\r\n ";
        start = breaks[chosen].restFrom;
        lead = 1;
        next = chosen + 1;
    }
    folded += line.sliced(start);
    return folded;
}
