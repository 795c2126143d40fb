/*
 * Routes the buffer operations to the chaining method of the current mode, and carries short texts
 * through 8-bit CFB and Base64 and back.
 */
#include "crypto/TBlockCipher.h"

#include "crypto/Base64Text.h"

void TBlockCipher::EncryptBuffer(const void* input, void* output, qsizetype length) {
    switch (FCipherMode) {
    case TCipherMode::cmCBC:
        EncryptCbc(input, output, length);
        break;
    }
}

void TBlockCipher::DecryptBuffer(const void* input, void* output, qsizetype length) {
    switch (FCipherMode) {
    case TCipherMode::cmCBC:
        DecryptCbc(input, output, length);
        break;
    }
}

// Neither text operation restarts the chain: a freshly keyed cipher starts at its initialisation vector.
QString TBlockCipher::ProtectText(const QByteArray& text) {
    // CFB-8 gives one byte out for each byte in, so no room for padding is needed.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    EncryptCfb8(text.constData(), bytes.data(), bytes.size());
    return EncodeBase64Text(bytes);
}

QByteArray TBlockCipher::UnprotectText(const QString& protectedText) {
    QByteArray bytes = DecodeBase64Text(protectedText);
    char* data = bytes.data();
    // Works in place, so an implementation must keep each cipher byte before overwriting it.
    DecryptCfb8(data, data, bytes.size());
    return bytes;
}
