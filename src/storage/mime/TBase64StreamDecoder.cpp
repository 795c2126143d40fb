#include "storage/mime/TBase64StreamDecoder.h"

#include <array>

namespace {

constexpr quint8 LineEnd = 0x40;
constexpr quint8 Padding = 0x41;
constexpr quint8 Foreign = 0x80;

// Six-bit values of the alphabet; everything else marked, so four lookups ORed together show at
// once whether a group is plain alphabet.
constexpr std::array<quint8, 256> Values = [] {
    std::array<quint8, 256> values{};
    values.fill(Foreign);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[quint8(alphabet[i])] = quint8(i);
    values['\r'] = LineEnd;
    values['\n'] = LineEnd;
    values['='] = Padding;
    return values;
}();

} // namespace

qsizetype TBase64StreamDecoder::decode(QByteArrayView text, char* out) {
    const auto* p = reinterpret_cast<const quint8*>(text.data());
    const quint8* const end = p + text.size();
    char* const start = out;
    while (p < end) {
        if (m_count == 0 && !m_ended) {
            // Whole groups of the alphabet, the bulk of every line.
            if (m_lanes)
                DecodeBase64Lanes(p, end, out);
            while (end - p >= 4) {
                const quint32 a = Values[p[0]], b = Values[p[1]], c = Values[p[2]], d = Values[p[3]];
                if ((a | b | c | d) & 0xC0)
                    break;
                const quint32 bits = a << 18 | b << 12 | c << 6 | d;
                out[0] = char(bits >> 16);
                out[1] = char(bits >> 8);
                out[2] = char(bits);
                out += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const quint8 value = Values[*p++];
        if (value == LineEnd)
            continue;
        if (m_ended || value == Foreign)
            return -1;
        if (value == Padding) {
            // "xx==" or "xxx=": padding fills the group after two or three characters.
            if (m_count < 2)
                return -1;
            if (m_count + ++m_padding < 4)
                continue;
            const quint32 bits = m_bits << 6 * (4 - m_count);
            out[0] = char(bits >> 16);
            if (m_count == 3)
                out[1] = char(bits >> 8);
            out += m_count - 1;
            m_count = m_padding = 0;
            m_bits = 0;
            m_ended = true;
            continue;
        }
        if (m_padding > 0)
            return -1;
        m_bits = m_bits << 6 | value;
        if (++m_count == 4) {
            out[0] = char(m_bits >> 16);
            out[1] = char(m_bits >> 8);
            out[2] = char(m_bits);
            out += 3;
            m_count = 0;
            m_bits = 0;
        }
    }
    return out - start;
}

qsizetype TBase64StreamDecoder::finish(char* out) {
    if (m_padding > 0)
        return -1;
    // One character holds no whole byte; whoever knows the length judges what is missing.
    if (m_count < 2) {
        m_count = 0;
        return 0;
    }
    const quint32 bits = m_bits << 6 * (4 - m_count);
    out[0] = char(bits >> 16);
    if (m_count == 3)
        out[1] = char(bits >> 8);
    const qsizetype written = m_count - 1;
    m_count = 0;
    m_bits = 0;
    m_ended = true;
    return written;
}
