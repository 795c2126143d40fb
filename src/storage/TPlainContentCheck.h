#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

// Whether bytes that format 1 decrypted can be told apart from random bytes. Format 1 carries no
// check of its own: read with a wrong pass phrase a file comes out as random bytes of the right
// length, so before a format-1 file's stored copy is replaced, its plain bytes must show that they
// are not random. They do when they start with a known file signature, are text (UTF-8 without
// control characters other than tab, line feed, form feed and carriage return) of at least
// MinTextBytes, or their byte counts are far from uniform: Pearson's chi-square statistic over the
// 256 byte values of at least MinCountedBytes bytes reaches MostRandomChiSquare (random bytes give
// 255 on average, with a standard deviation below 23 at any length). Compressed or encrypted content
// without a known signature looks random and does not pass.
class TPlainContentCheck {
public:
    static constexpr qint64 MinTextBytes = 24;
    static constexpr qint64 MinCountedBytes = 64;
    static constexpr double MostRandomChiSquare = 700;

    void Add(QByteArrayView data);
    bool LooksLikeData() const;

    // Whether head, the first bytes of a file, starts with a signature this check knows.
    static bool KnownSignature(QByteArrayView head);

private:
    void AddText(unsigned char byte);
    double ChiSquare() const;

    std::array<qint64, 256> FCounts{};
    qint64 FBytes = 0;
    QByteArray FHead;
    bool FText = true;
    int FContinuation = 0; // UTF-8 continuation bytes still expected
};
