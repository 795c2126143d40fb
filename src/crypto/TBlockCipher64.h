#pragma once

#include "crypto/TBlockCipher.h"

#include <array>

// A block cipher on 8-byte blocks: key set-up with its initialisation-vector rule, and the
// chaining modes on top of EncryptBlock and DecryptBlock.
class TBlockCipher64 : public TBlockCipher {
public:
    ~TBlockCipher64() override;

    int BlockSize() const override { return 64; }

    // Without an initialisation vector it is the encryption of eight zero bytes under the key.
    void InitWithKey(const void* key, int bits, const void* initVector = nullptr) override;
    void Wipe() override;
    void RestartChain() override;

    void EncryptCbc(const void* input, void* output, qsizetype length) override;
    void DecryptCbc(const void* input, void* output, qsizetype length) override;
    void EncryptCfb8(const void* input, void* output, qsizetype length) override;
    void DecryptCfb8(const void* input, void* output, qsizetype length) override;

protected:
    using Block = std::array<quint8, 8>;

    // Residual-block termination, the same in both directions: the last partial block is XORed
    // with the encrypted chain value, which becomes the chain value, so the output keeps the
    // input's length. Nothing happens for a length of 0.
    void CbcResidualBlock(const quint8* in, quint8* out, qsizetype length);

    Block FInitVector{};
    Block FChainValue{};
};
