/*
 * Finds one MIME parameter in a list and returns it as readable text. FindParameterValue first
 * sorts the matching names into a plain value, a whole extended value and numbered sections, then
 * uses the extended value, else the sections if number 0 is there, else the plain one. Percent
 * escapes are turned into raw bytes first and the charset is applied afterwards, in decodedIn;
 * text with no extended part goes through DecodeHeaderText instead.
 */
#include "storage/mime/ParameterValue.h"

#include "storage/mime/EncodedWords.h"

#include <QMap>
#include <QStringDecoder>

namespace {

// Sections of one parameter by number; extended ones still percent-encoded.
struct TSection {
    QByteArray value;
    // Set when the parameter name ended in "*"; only then is "%" an escape.
    bool extended = false;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" followed by two hex digits is a byte; anything else stays as written.
QByteArray percentDecoded(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString decodedIn(const QByteArray& charset, const QByteArray& bytes) {
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray withoutQuotes(QByteArray value) {
    // The server reports the value without the quotes; a value quoted once more keeps them.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.sliced(1, value.size() - 2);
    return value;
}

} // namespace

std::optional<QString> FindParameterValue(const TBodyParameters& params, QByteArrayView attribute) {
    std::optional<QByteArray> plain;
    std::optional<QByteArray> extended;
    QMap<int, TSection> sections;
    for (const auto& [name, value] : params) {
        if (name.size() < attribute.size() ||
            QByteArrayView(name).first(attribute.size()).compare(attribute, Qt::CaseInsensitive) != 0)
            continue;
        // What follows the attribute decides the form: for "name", "names" leaves "s" and is
        // ignored, while "name*1*" leaves "*1*", the extended section 1.
        const QByteArrayView rest = QByteArrayView(name).sliced(attribute.size());
        if (rest.isEmpty()) {
            // The first of several duplicates wins, here and for the other two forms.
            if (!plain)
                plain = value;
        } else if (rest == "*") {
            if (!extended)
                extended = value;
        } else if (rest.startsWith('*')) {
            QByteArrayView number = rest.sliced(1);
            const bool star = number.endsWith('*');
            if (star)
                number.chop(1);
            bool ok = false;
            const int index = number.toInt(&ok);
            // No leading zeros (RFC 2231 section 7), and a sane bound on how many there are.
            if (ok && index >= 0 && index < 1000 && (number.size() == 1 || number.front() != '0') &&
                !sections.contains(index))
                sections.insert(index, {value, star});
        }
    }

    if (!extended && !sections.contains(0))
        return plain ? std::optional<QString>(DecodeHeaderText(withoutQuotes(*plain))) : std::nullopt;

    // The charset and language lead the extended value, or the first section when it is extended.
    QByteArray charset;
    const auto takeCharset = [&charset](QByteArrayView value) {
        // "UTF-8'en'%C3%A9" sets charset to "UTF-8" and returns "%C3%A9". With fewer than two
        // apostrophes the value comes back whole and charset stays empty, so decodedIn goes
        // straight to its UTF-8 attempt.
        const qsizetype first = value.indexOf('\'');
        const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
        if (second < 0)
            return value;
        charset = value.first(first).toByteArray();
        return value.sliced(second + 1);
    };
    // decodedIn takes charset by reference, so it sees what takeCharset stores while the other
    // argument is evaluated; passed by value, it might be copied too early.
    if (extended)
        return decodedIn(charset, percentDecoded(takeCharset(*extended)));
    QByteArray bytes;
    bool anyExtended = false;
    // Bytes are gathered across the sections before decoding, so a character split between two of
    // them stays whole. Only section 0 can carry the charset.
    for (int i = 0; sections.contains(i); ++i) {
        const TSection& section = sections[i];
        if (section.extended) {
            anyExtended = true;
            bytes += percentDecoded(i == 0 ? takeCharset(section.value) : QByteArrayView(section.value));
        } else {
            bytes += withoutQuotes(section.value);
        }
    }
    return anyExtended ? decodedIn(charset, bytes) : DecodeHeaderText(bytes);
}
