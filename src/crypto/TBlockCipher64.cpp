/*
 * Sets up key and initialisation vector for an 8-byte block cipher and runs CBC and CFB-8 over the
 * subclass's block primitive. InitWithKey must come first: it loads the key, fixes the vector and
 * copies it into the chain value. Each operation moves the chain value on, so a message may be
 * split over calls; in CBC every piece but the last must then be a multiple of 8 bytes.
 * RestartChain begins a new message under the same key.
 */
#include "crypto/TBlockCipher64.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

using Block = std::array<quint8, 8>;

void XorInto(Block& block, const quint8* bytes) {
    for (int i = 0; i < 8; ++i)
        block[i] ^= bytes[i];
}

} // namespace

TBlockCipher64::~TBlockCipher64() {
    OPENSSL_cleanse(FInitVector.data(), FInitVector.size());
    OPENSSL_cleanse(FChainValue.data(), FChainValue.size());
}

void TBlockCipher64::InitWithKey(const void* key, int bits, const void* initVector) {
    if (Initialized())
        Wipe();
    if (bits < 8 || bits % 4 != 0 || bits > MaxKeySize())
        throw ECipherError(QStringLiteral("Invalid key size"));
    // Set before the key is loaded because a subclass's EncryptBlock may call RequireKey, as
    // TBlowfish does. If a step below throws, Wipe takes it back.
    SetInitialized(true);
    try {
        ScheduleKey(key, bits / 8);
        if (initVector == nullptr) {
            FInitVector.fill(0);
            EncryptBlock(FInitVector.data(), FInitVector.data());
        } else {
            std::memcpy(FInitVector.data(), initVector, FInitVector.size());
        }
    } catch (...) {
        Wipe();
        throw;
    }
    RestartChain();
}

void TBlockCipher64::Wipe() {
    FInitVector.fill(0xFF);
    FChainValue.fill(0xFF);
    OPENSSL_cleanse(FInitVector.data(), FInitVector.size());
    OPENSSL_cleanse(FChainValue.data(), FChainValue.size());
    TBlockCipher::Wipe();
}

void TBlockCipher64::RestartChain() {
    FChainValue = FInitVector;
}

void TBlockCipher64::EncryptCbc(const void* input, void* output, qsizetype length) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    for (; length >= 8; length -= 8, in += 8, out += 8) {
        XorInto(FChainValue, in);
        // The chain value is also the work block: once encrypted it is both this block's output
        // and the next block's chain value.
        EncryptBlock(FChainValue.data(), FChainValue.data());
        std::memcpy(out, FChainValue.data(), 8);
    }
    CbcResidualBlock(in, out, length);
}

void TBlockCipher64::DecryptCbc(const void* input, void* output, qsizetype length) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    for (; length >= 8; length -= 8, in += 8, out += 8) {
        Block cipherText, plain;
        // Copied first because input and output may be the same buffer, and the cipher block is
        // still needed as the next chain value.
        std::memcpy(cipherText.data(), in, 8);
        DecryptBlock(cipherText.data(), plain.data());
        XorInto(plain, FChainValue.data());
        std::memcpy(out, plain.data(), 8);
        FChainValue = cipherText;
    }
    CbcResidualBlock(in, out, length);
}

void TBlockCipher64::CbcResidualBlock(const quint8* in, quint8* out, qsizetype length) {
    if (length <= 0)
        return;
    // Decryption encrypts here too, since only a key stream is wanted and XOR undoes itself. Of 20
    // bytes, the caller's loop handles 16 and the last 4 are XORed with the first 4 bytes of this
    // block.
    EncryptBlock(FChainValue.data(), FChainValue.data());
    for (qsizetype i = 0; i < length; ++i)
        out[i] = in[i] ^ FChainValue[i];
}

// NIST SP 800-38A, 6.3: CFB with an 8-bit segment.
void TBlockCipher64::EncryptCfb8(const void* input, void* output, qsizetype length) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    for (qsizetype i = 0; i < length; ++i) {
        Block keyStream;
        EncryptBlock(FChainValue.data(), keyStream.data());
        out[i] = in[i] ^ keyStream[0];
        // The chain value is a shift register: the oldest byte drops out and the new cipher byte
        // enters at the end.
        std::memmove(FChainValue.data(), FChainValue.data() + 1, 7);
        FChainValue[7] = out[i];
    }
}

void TBlockCipher64::DecryptCfb8(const void* input, void* output, qsizetype length) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    for (qsizetype i = 0; i < length; ++i) {
        Block keyStream;
        EncryptBlock(FChainValue.data(), keyStream.data());
        // Kept because, in place, the write to out[i] replaces the cipher byte that the register
        // needs.
        const quint8 cipherByte = in[i];
        out[i] = cipherByte ^ keyStream[0];
        std::memmove(FChainValue.data(), FChainValue.data() + 1, 7);
        FChainValue[7] = cipherByte;
    }
}
