#include "storage/mime/VisibleText.h"

namespace {

bool MustShow(char16_t u) {
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x061c || u == 0x200e || u == 0x200f ||
           (u >= 0x2028 && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A backslash followed by "u" and four hex digits: what an escape looks like.
bool StartsEscape(const QString& text, qsizetype at) {
    // The length test comes before the look at later characters, so a backslash near the end is
    // not read past.
    if (text[at] != u'\\' || at + 6 > text.size() || text[at + 1] != u'u')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

QString Escape(QChar c) {
    return QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
}

QString Show(const QString& text, bool backslashes) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (MustShow(c.unicode()) || (backslashes && StartsEscape(text, i)))
            out += Escape(c);
        else
            out += c;
    }
    return out;
}

} // namespace

QString VisibleText(const QString& text) {
    const bool plain =
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return MustShow(c.unicode()) || c == u'\\'; });
    return plain ? text : Show(text, true);
}

QString VisibleControls(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return MustShow(c.unicode()); }))
        return text;
    return Show(text, false);
}
