#include "storage/TPlainContentCheck.h"

#include <algorithm>

namespace {

constexpr qsizetype HeadBytes = 16;

struct TSignature {
    qsizetype Offset;
    QByteArrayView Bytes;
};

// Three bytes or more each: random bytes match one of them with a chance of about one in a million.
const TSignature Signatures[] = {
    {0, "%PDF-"},
    {0, "PK\x03\x04"},
    {0, "\x89PNG\r\n\x1a\n"},
    {0, "\xff\xd8\xff"},
    {0, "GIF8"},
    {0, "\x1f\x8b\x08"},
    {0, QByteArrayView("\xfd"
                       "7zXZ\x00",
                       6)},
    {0, "7z\xbc\xaf\x27\x1c"},
    {0, "BZh"},
    {0, "\x28\xb5\x2f\xfd"},
    {0, "OggS"},
    {0, "fLaC"},
    {0, "ID3"},
    {0, "RIFF"},
    {0, "\x1a\x45\xdf\xa3"},
    {0, "Rar!\x1a\x07"},
    {0, "\x7f"
        "ELF"},
    {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"},
    {0, "SQLite format 3"},
    {0, "%!PS"},
    {4, "ftyp"},
};

} // namespace

bool TPlainContentCheck::KnownSignature(QByteArrayView head) {
    return std::any_of(std::begin(Signatures), std::end(Signatures), [head](const TSignature& signature) {
        return head.size() >= signature.Offset + signature.Bytes.size() &&
               head.sliced(signature.Offset, signature.Bytes.size()) == signature.Bytes;
    });
}

void TPlainContentCheck::Add(QByteArrayView data) {
    if (FHead.size() < HeadBytes)
        FHead += data.first(std::min(data.size(), HeadBytes - FHead.size()));
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        ++FCounts[byte];
        if (FText)
            AddText(byte);
    }
    FBytes += data.size();
}

// UTF-8 by its lead and continuation bytes; overlong forms and surrogates pass, which only makes
// random bytes a little likelier to pass as text than they are.
void TPlainContentCheck::AddText(unsigned char byte) {
    if (FContinuation > 0) {
        FText = (byte & 0xc0) == 0x80;
        --FContinuation;
        return;
    }
    if (byte < 0x80)
        FText = byte >= 0x20 ? byte != 0x7f : byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
    else if (byte >= 0xc2 && byte <= 0xdf)
        FContinuation = 1;
    else if (byte >= 0xe0 && byte <= 0xef)
        FContinuation = 2;
    else if (byte >= 0xf0 && byte <= 0xf4)
        FContinuation = 3;
    else
        FText = false;
}

double TPlainContentCheck::ChiSquare() const {
    // With 256 equally likely values: 256 / n * sum(count^2) - n.
    double sum = 0;
    for (const qint64 count : FCounts)
        sum += double(count) * double(count);
    return 256.0 / double(FBytes) * sum - double(FBytes);
}

bool TPlainContentCheck::LooksLikeData() const {
    if (KnownSignature(FHead))
        return true;
    if (FText && FContinuation == 0 && FBytes >= MinTextBytes)
        return true;
    return FBytes >= MinCountedBytes && ChiSquare() >= MostRandomChiSquare;
}
