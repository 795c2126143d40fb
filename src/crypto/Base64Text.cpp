#include "crypto/Base64Text.h"

namespace {

quint8 SixBits(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return quint8(u - 'A');
    if (u >= 'a' && u <= 'z')
        return quint8(u - 'a' + 26);
    if (u >= '0' && u <= '9')
        return quint8(u - '0' + 52);
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 0;
}

} // namespace

QString EncodeBase64Text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Qt's decoder would also decode a trailing partial group and stop at padding inside the text;
// stored values are read group by group.
QByteArray DecodeBase64Text(QStringView text) {
    const qsizetype groups = text.size() / 4;
    QByteArray bytes;
    bytes.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        const QStringView group = text.sliced(g * 4, 4);
        const quint8 v0 = SixBits(group[0]), v1 = SixBits(group[1]), v2 = SixBits(group[2]),
                     v3 = SixBits(group[3]);
        bytes.append(char((v0 << 2) | (v1 >> 4)));
        if (group[2] == u'=')
            continue;
        bytes.append(char(((v1 & 15) << 4) | (v2 >> 2)));
        if (group[3] != u'=')
            bytes.append(char(((v2 & 3) << 6) | v3));
    }
    return bytes;
}
