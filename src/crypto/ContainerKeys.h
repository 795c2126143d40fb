#pragma once

#include "crypto/ContainerFormat2.h"

#include <array>

// A format-2 key, wiped when it goes.
class TContainerKey {
public:
    TContainerKey() = default;
    ~TContainerKey();
    TContainerKey(const TContainerKey& other) = default;
    TContainerKey& operator=(const TContainerKey& other) = default;

    unsigned char* Data() { return FBytes.data(); }
    const unsigned char* Data() const { return FBytes.data(); }

private:
    std::array<unsigned char, ContainerFormat2::KeyBytes> FBytes{};
};

// The key Argon2id derives from the pass phrase, salt and limits. Each derivation takes about
// half a second, so the keys are kept for the rest of the run: one derivation per salt, not per
// file. Safe from any thread. Throws ECipherError when the derivation cannot run (memory).
TContainerKey ContainerKeyFor(const QByteArray& passphrase, const QByteArray& salt,
                              const TKeyDerivation& derivation);

// Makes sure libsodium is initialised; throws ECipherError when it cannot be.
void RequireSodium();
