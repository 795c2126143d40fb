/*
 * Turns Unicode header text into Q-encoded words and header bytes back into text. On the way out,
 * EncodeUnstructured picks the stretch of words that NeedsEncodedWords flags, and EncodeWordsQ
 * packs it into words of limited length. On the way in, DecodeHeaderText scans for words that
 * parseEncodedWord accepts, gathers their raw bytes and converts them once the charset changes or
 * plain text intervenes. A space inside a word travels as "_", because white space between two
 * words is dropped on reading.
 */
#include "storage/mime/EncodedWords.h"

#include <algorithm>

#include <QList>
#include <QStringDecoder>

namespace {

constexpr char Prefix[] = "=?UTF-8?Q?";
constexpr char Suffix[] = "?=";
constexpr qsizetype Overhead = sizeof(Prefix) - 1 + sizeof(Suffix) - 1;
constexpr char Hex[] = "0123456789ABCDEF";

bool isAsciiAlnum(uchar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 2047 section 5: rule (3) for phrases, rule (1) for text; quote and backslash are encoded as
// well so a word can stand inside a quoted parameter value.
bool isLiteral(uchar c, EncodedWordContext context) {
    if (isAsciiAlnum(c))
        return true;
    if (context == EncodedWordContext::Phrase)
        return c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
    // An underscore must not stay literal, because decodeQ reads it as a space; "=" and "?" would
    // be taken for an escape or the end of the word.
    return c > 32 && c < 127 && c != '=' && c != '?' && c != '_' && c != '"' && c != '\\';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// RFC 2047 section 4.2
QByteArray decodeQ(QByteArrayView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes += ' ';
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "=C3" gives 12 * 16 + 3 = 195, the byte 0xC3. A "=" without two hex digits behind it
            // stays as written.
            bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

struct EncodedWord {
    qsizetype end = 0;
    QByteArray charset;
    QByteArray bytes;
};

// RFC 2047 section 2: "=?" charset "?" encoding "?" encoded-text "?="
bool parseEncodedWord(QByteArrayView raw, qsizetype at, EncodedWord& word) {
    if (!raw.sliced(at).startsWith("=?"))
        return false;
    // For "=?UTF-8?Q?a?=" at 0, charsetEnd is 7, the encoding letter stands at 8, the text runs
    // from 10 to 11 and word.end becomes 13. Each size check comes before the read it guards.
    const qsizetype charsetEnd = raw.indexOf('?', at + 2);
    if (charsetEnd < 0 || charsetEnd + 2 >= raw.size() || raw[charsetEnd + 2] != '?')
        return false;
    QByteArray charset = raw.sliced(at + 2, charsetEnd - at - 2).toByteArray();
    const char encoding = raw[charsetEnd + 1];
    const qsizetype textStart = charsetEnd + 3;
    const qsizetype textEnd = raw.indexOf('?', textStart);
    if (textEnd < 0 || textEnd + 1 >= raw.size() || raw[textEnd + 1] != '=')
        return false;
    const QByteArrayView text = raw.sliced(textStart, textEnd - textStart);
    for (char c : text)
        if (uchar(c) <= 32 || uchar(c) >= 127)
            return false;
    // RFC 2231 section 5 lets a language follow the charset after "*".
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset.truncate(star);
    // Refusing a charset without a decoder leaves the word as plain text in DecodeHeaderText and
    // lets flushPending build its decoder without checking again.
    if (charset.isEmpty() || charset.contains(' ') || !QStringDecoder(charset.constData()).isValid())
        return false;
    if (encoding == 'Q' || encoding == 'q')
        word.bytes = decodeQ(text);
    else if (encoding == 'B' || encoding == 'b')
        word.bytes = QByteArray::fromBase64(text.toByteArray());
    else
        return false;
    // Lower case makes "UTF-8" and "utf-8" compare equal in DecodeHeaderText, which joins bytes
    // only within one charset.
    word.charset = charset.toLower();
    word.end = textEnd + 2;
    return true;
}

QString decodePlain(QByteArrayView bytes) {
    // Stateless makes a character cut off at the end count as an error too, so such bytes are read
    // as Latin-1, which has a character for every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

bool NeedsEncodedWords(QStringView text) {
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() >= 127)
            return true;
    return text.contains(u"=?");
}

// RFC 2047 sections 4.2 and 5: the Q encoding, words of whole characters.
QByteArray EncodeWordsQ(QStringView text, EncodedWordContext context, int maxWordLength) {
    const QByteArray utf8 = text.toUtf8();
    // The default of 60 leaves 48 characters of payload. The floor of 12 is one four-byte
    // character written as four "=XX" escapes, so a whole character always fits; a maxWordLength
    // below 24 therefore no longer binds.
    const qsizetype room = qMax<qsizetype>(maxWordLength - Overhead, 12);
    QByteArray result;
    QByteArray payload;
    auto flush = [&] {
        if (payload.isEmpty())
            return;
        if (!result.isEmpty())
            result += ' ';
        result += Prefix + payload + Suffix;
        payload.clear();
    };
    for (qsizetype i = 0; i < utf8.size();) {
        // One character: its lead byte and the continuation bytes 10xxxxxx after it.
        qsizetype next = i + 1;
        while (next < utf8.size() && (uchar(utf8[next]) & 0xC0) == 0x80)
            ++next;
        QByteArray piece;
        for (qsizetype k = i; k < next; ++k) {
            const uchar c = uchar(utf8[k]);
            if (c == ' ')
                piece += '_';
            else if (isLiteral(c, context))
                piece += char(c);
            else {
                piece += '=';
                piece += Hex[c >> 4];
                piece += Hex[c & 15];
            }
        }
        // Flushing before the piece is added keeps its bytes in one word: after eight "é" of six
        // characters each, 48 in all, a ninth opens a new word.
        if (payload.size() + piece.size() > room)
            flush();
        payload += piece;
        i = next;
    }
    flush();
    return result;
}

// RFC 2047 section 5 (1): encoded-words in unstructured text, apart from plain words by white space.
QByteArray EncodeUnstructured(QStringView text) {
    // A run of spaces yields empty words here, so joining with single spaces restores the run
    // exactly.
    const QList<QStringView> words = text.split(u' ');
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (NeedsEncodedWords(words[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return text.toUtf8();
    // Plain words keep their spaces; the encoded stretch carries its inner spaces as "_".
    auto join = [&](qsizetype from, qsizetype to) {
        QString joined;
        for (qsizetype i = from; i < to; ++i) {
            if (i > from)
                joined += u' ';
            joined += words[i];
        }
        return joined;
    };
    QByteArray result;
    if (first > 0)
        result += join(0, first).toUtf8() + ' ';
    // "a é b ü c" has first = 1 and last = 3, so "é b ü" becomes "=?UTF-8?Q?=C3=A9_b_=C3=BC?="
    // between "a " and " c".
    result += EncodeWordsQ(join(first, last + 1), EncodedWordContext::Text);
    if (last + 1 < words.size())
        result += ' ' + join(last + 1, words.size()).toUtf8();
    return result;
}

// RFC 2047 section 6.2: display of encoded-words, adjacent ones joined.
QString DecodeHeaderText(QByteArrayView raw) {
    QString out;
    QByteArray pendingCharset;
    QByteArray pendingBytes;
    auto flushPending = [&] {
        // No accepted word has an empty charset, so an empty one means nothing is pending.
        if (pendingCharset.isEmpty())
            return;
        QStringDecoder decoder(pendingCharset.constData());
        out += decoder.decode(pendingBytes);
        pendingCharset.clear();
        pendingBytes.clear();
    };
    qsizetype plainFrom = 0;
    bool afterEncodedWord = false;
    for (qsizetype i = 0; i < raw.size();) {
        EncodedWord word;
        if (raw[i] != '=' || !parseEncodedWord(raw, i, word)) {
            ++i;
            continue;
        }
        const QByteArrayView gap = raw.sliced(plainFrom, i - plainFrom);
        const bool onlySpace = std::all_of(gap.begin(), gap.end(), isWhiteSpace);
        // Only white space between two encoded words is dropped, and an empty gap counts as such.
        // Any other gap forces the pending bytes out first, so the text keeps its order.
        if (!(afterEncodedWord && onlySpace)) {
            flushPending();
            out += decodePlain(gap);
        }
        // Bytes of one charset are decoded together, so a character split across words survives.
        if (word.charset != pendingCharset)
            flushPending();
        pendingCharset = word.charset;
        pendingBytes += word.bytes;
        afterEncodedWord = true;
        i = plainFrom = word.end;
    }
    flushPending();
    // White space after the last word is kept. word.end is at most raw.size(), so the slice is
    // valid even when nothing is left.
    out += decodePlain(raw.sliced(plainFrom));
    return out;
}
