#pragma once

#include "crypto/TBlockCipher64.h"

enum class TBlowfishLanes : int;

// Blowfish: 64-bit blocks read as two big-endian halves, keys of 8 to 448 bits.
class TBlowfish final : public TBlockCipher64 {
public:
    TBlowfish();
    ~TBlowfish() override;

    int MaxKeySize() const override { return 448; }

    // Loads the published constants and mixes in the key bytes, taken cyclically.
    void ScheduleKey(const void* key, qsizetype length) override;
    void EncryptBlock(const void* input, void* output) override;
    void DecryptBlock(const void* input, void* output) override;
    // The same chaining as TBlockCipher64, with the chain kept in registers and several blocks
    // deciphered at once.
    void EncryptCbc(const void* input, void* output, qsizetype length) override;
    void DecryptCbc(const void* input, void* output, qsizetype length) override;
    void Wipe() override;

    // CBC decryption uses the widest vector lanes the CPU runs unless others are set here, so that
    // each can be checked against the scalar rounds. Lanes the CPU lacks are refused.
    void UseLanes(TBlowfishLanes lanes);

    struct Schedule {
        quint32 P[18];
        quint32 S[4][256];
    };

private:
    Schedule FKey{};
    TBlowfishLanes FLanes;
};
