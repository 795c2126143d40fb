/*
 * Converts mailbox names between UTF-16 and their wire form by shifting bits through a 32-bit
 * accumulator. encode() gathers neighbouring characters outside printable ASCII into a run, which
 * flushRun() writes six bits at a time; decode() rebuilds the 16-bit units and fails on malformed
 * input, where decodeOrRaw() falls back to UTF-8.
 */
#include "storage/imap/TModifiedUtf7.h"

#include <QList>

namespace {

// Modified BASE64: "," stands in for "/", no padding.
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int alphabetIndex(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// True for "&" as well, so encode() and decode() handle that character separately.
bool isDirect(char16_t c) {
    return c >= 0x20 && c <= 0x7e;
}

void flushRun(QByteArray& out, const QList<char16_t>& run) {
    out += '&';
    quint32 bits = 0;
    int bitCount = 0;
    for (char16_t unit : run) {
        // At most 4 bits wait from the unit before, so no more than 20 are in use; the mask below
        // hides older ones.
        bits = (bits << 16) | unit;
        bitCount += 16;
        while (bitCount >= 6) {
            bitCount -= 6;
            out += Alphabet[(bits >> bitCount) & 0x3f];
        }
    }
    // Fills the last group with zero bits. U+00E9 splits into 000000, 001110 and 1001 plus 00, the
    // indexes 0, 14 and 36, which gives "&AOk-".
    if (bitCount > 0)
        out += Alphabet[(bits << (6 - bitCount)) & 0x3f];
    out += '-';
}

} // namespace

// RFC 3501 section 5.1.3: printable ASCII stands for itself ("&" as "&-"), everything else is
// UTF-16 in modified BASE64 between "&" and "-".
QByteArray TModifiedUtf7::encode(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    QList<char16_t> run;
    for (QChar qc : name) {
        const char16_t c = qc.unicode();
        if (isDirect(c)) {
            // The pending run must go out before this character to keep the order.
            if (!run.isEmpty()) {
                flushRun(out, run);
                run.clear();
            }
            out += char(c);
            if (c == '&')
                out += '-';
        } else {
            run.append(c);
        }
    }
    if (!run.isEmpty())
        flushRun(out, run);
    return out;
}

// RFC 3501 section 5.1.3, strictly: no 8-bit bytes, every run closed by "-", no leftover bits,
// no printable ASCII inside a run, surrogates in pairs.
std::optional<QString> TModifiedUtf7::decode(QByteArrayView wire) {
    QString out;
    out.reserve(wire.size());
    qsizetype i = 0;
    while (i < wire.size()) {
        const char c = wire[i];
        if (!isDirect(static_cast<unsigned char>(c)))
            return std::nullopt;
        if (c != '&') {
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        ++i;
        if (i < wire.size() && wire[i] == '-') {
            out += QLatin1Char('&');
            ++i;
            continue;
        }
        quint32 bits = 0;
        int bitCount = 0;
        QString run;
        while (i < wire.size() && wire[i] != '-') {
            const int v = alphabetIndex(wire[i]);
            if (v < 0)
                return std::nullopt;
            bits = (bits << 6) | quint32(v);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                run += QChar(char16_t((bits >> bitCount) & 0xffff));
            }
            ++i;
        }
        // Only zero fill may be left over. "&AOk-" carries 18 bits: one unit and two zeros. Six or
        // more spare bits mean a needless extra character, and "&A-" holds no whole unit.
        if (i >= wire.size() || run.isEmpty() || bitCount >= 6 || (bits & ((1u << bitCount) - 1)) != 0)
            return std::nullopt;
        ++i;
        for (qsizetype k = 0; k < run.size(); ++k) {
            const QChar u = run[k];
            // "&AGE-" spells "a", which must be written directly, so it is refused.
            if (isDirect(u.unicode()))
                return std::nullopt;
            if (u.isHighSurrogate()) {
                if (k + 1 >= run.size() || !run[k + 1].isLowSurrogate())
                    return std::nullopt;
                // Steps over the low half, which would otherwise be refused as unpaired.
                ++k;
            } else if (u.isLowSurrogate()) {
                return std::nullopt;
            }
        }
        out += run;
    }
    return out;
}

QString TModifiedUtf7::decodeOrRaw(QByteArrayView wire) {
    if (std::optional<QString> decoded = decode(wire))
        return *decoded;
    return QString::fromUtf8(wire);
}
