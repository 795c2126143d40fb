#pragma once

#include "crypto/TCipher.h"

// Chaining of the buffer and stream operations.
enum class TCipherMode { cmCBC };

// A cipher on fixed-size blocks, with the chaining modes built on its block primitive.
class TBlockCipher : public TCipher {
public:
    // Block length in bits.
    virtual int BlockSize() const = 0;
    TCipherMode CipherMode() const { return FCipherMode; }
    void SetCipherMode(TCipherMode mode) { FCipherMode = mode; }

    // Loads the key schedule from length key bytes.
    virtual void ScheduleKey(const void* key, qsizetype length) = 0;
    // One block, no chaining; input and output may be the same place.
    virtual void EncryptBlock(const void* input, void* output) = 0;
    virtual void DecryptBlock(const void* input, void* output) = 0;
    // CBC; a final block shorter than BlockSize is XORed with the encrypted chain value, after
    // which the message must not continue.
    virtual void EncryptCbc(const void* input, void* output, qsizetype length) = 0;
    virtual void DecryptCbc(const void* input, void* output, qsizetype length) = 0;
    // CFB with 8-bit feedback.
    virtual void EncryptCfb8(const void* input, void* output, qsizetype length) = 0;
    virtual void DecryptCfb8(const void* input, void* output, qsizetype length) = 0;

    void EncryptBuffer(const void* input, void* output, qsizetype length) override;
    void DecryptBuffer(const void* input, void* output, qsizetype length) override;
    QString ProtectText(const QByteArray& text) override;
    QByteArray UnprotectText(const QString& protectedText) override;

protected:
    void RequireKey() const {
        if (!Initialized())
            throw EBlockCipherError(QStringLiteral("Cipher not initialized"));
    }

private:
    TCipherMode FCipherMode = TCipherMode::cmCBC;
};
