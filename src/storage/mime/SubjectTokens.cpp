/*
 * Reads the name and plain size of a stored file back from its Subject. SubjectTokens rewrites the
 * text and then splits it with a single index that moves only forward; SizeFromTokens searches
 * such a list for a name and parses the token behind it. "STOWBOX:a|b.txt:,12" splits into
 * "STOWBOX", "a_b.txt" and "12", which gives the size 12.
 */
#include "storage/mime/SubjectTokens.h"

#include "storage/mime/SubjectName.h"

#include <algorithm>

namespace {

// NUL counts as white space here: a separator that is never skipped would stall the split.
bool isSpace(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

QStringList SubjectTokens(const QString& subject) {
    QString text = subject;
    text.replace(u':', u'"');
    if (const qsizetype gt = text.indexOf(u'>'); gt >= 0)
        text.remove(0, gt + 1);
    text = DecodeSubjectName(text);

    QStringList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && isSpace(text[i]))
            ++i;
    };
    skipSpace();
    while (i < n) {
        const qsizetype start = i;
        if (text[i] == u'"') {
            // Runs to the closing quote; a doubled quote stands inside it.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            // A comma met at once yields an empty token, so "a,,b" gives three tokens; the step
            // below consumes that comma, which keeps the loop advancing.
            while (i < n && !isSpace(text[i]) && text[i] != u',' && text[i] != u'"')
                ++i;
        }
        tokens.append(text.sliced(start, i - start).remove(u'"'));
        skipSpace();
        if (i < n && text[i] == u',') {
            ++i;
            skipSpace();
            // A trailing comma counts as an empty last token.
            if (i == n)
                tokens.append(QString());
        }
    }
    return tokens;
}

qint64 SizeFromTokens(const QStringList& tokens, const QString& fileName) {
    // The tag word is no name: a file called "stowbox" is found after it.
    const qsizetype first =
        !tokens.isEmpty() && tokens.first().compare(QLatin1String(SubjectTag), Qt::CaseInsensitive) == 0 ? 1
                                                                                                         : 0;
    for (qsizetype i = first; i < tokens.size(); ++i) {
        if (tokens[i].compare(fileName, Qt::CaseInsensitive) != 0)
            continue;
        // The first match decides; later tokens of the same name are not tried.
        if (i + 1 == tokens.size())
            return -1;
        const QString& size = tokens[i + 1];
        const bool digitsOnly = !size.isEmpty() && std::all_of(size.begin(), size.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        bool ok = false;
        const qint64 value = size.toLongLong(&ok);
        // Both checks are needed: toLongLong alone would accept a sign, and ok turns false when
        // the digits overflow 64 bits.
        return digitsOnly && ok ? value : -1;
    }
    return -1;
}
