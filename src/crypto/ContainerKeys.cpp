/*
 * Derives container keys with Argon2id and keeps them in one process-wide map indexed by pass
 * phrase digest, salt and limits. ContainerKeyFor initialises libsodium, checks the salt, builds
 * the index, then looks the key up or derives it under the cache's lock. Callers get a copy, which
 * wipes itself when destroyed.
 */
#include "crypto/ContainerKeys.h"

#include "crypto/CipherErrors.h"

#include <QCoreApplication>

#include <map>
#include <mutex>

#include <sodium.h>

namespace {

struct TKeyCache {
    std::mutex Lock;
    std::map<QByteArray, TContainerKey> Keys;
};

TKeyCache& Cache() {
    static TKeyCache cache;
    return cache;
}

// The pass phrase enters the cache's index only as a digest.
QByteArray CacheIndex(const QByteArray& passphrase, const QByteArray& salt,
                      const TKeyDerivation& derivation) {
    QByteArray index(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(index.data()), index.size(),
                       reinterpret_cast<const unsigned char*>(passphrase.constData()), passphrase.size(),
                       nullptr, 0);
    // Digest and salt have fixed lengths, so the parts cannot run into each other. The default
    // limits append "3/131072".
    index += salt;
    index += QByteArray::number(derivation.OpsLimit) + '/' + QByteArray::number(derivation.MemLimitKiB);
    return index;
}

} // namespace

TContainerKey::~TContainerKey() {
    sodium_memzero(FBytes.data(), FBytes.size());
}

void RequireSodium() {
    // The static keeps the first call's result, so a failure is thrown again on every later call.
    // sodium_init returns 1 when the library is already initialised, hence the test for negative
    // values only.
    static const int result = sodium_init();
    if (result < 0)
        throw ECipherError(QCoreApplication::translate(
            "Stowbox", "The encryption library (libsodium) could not be initialised."));
}

TContainerKey ContainerKeyFor(const QByteArray& passphrase, const QByteArray& salt,
                              const TKeyDerivation& derivation) {
    RequireSodium();
    // crypto_pwhash takes no salt length and reads this many bytes regardless, so a shorter salt
    // would be read past its end.
    if (salt.size() != crypto_pwhash_SALTBYTES)
        throw ECipherError(
            QCoreApplication::translate("Stowbox", "A container key needs a salt of %1 bytes, not %2.")
                .arg(crypto_pwhash_SALTBYTES)
                .arg(salt.size()));
    const QByteArray index = CacheIndex(passphrase, salt, derivation);
    TKeyCache& cache = Cache();
    // Held while deriving: a second thread asking for the same key waits instead of deriving it twice.
    std::lock_guard lock(cache.Lock);
    if (const auto found = cache.Keys.find(index); found != cache.Keys.end())
        return found->second;
    TContainerKey key;
    // The limit is widened to size_t before it becomes bytes: 131072 KiB is 134217728. A failure
    // throws before the emplace, so nothing is cached and a later call tries again.
    if (crypto_pwhash(key.Data(), ContainerFormat2::KeyBytes, passphrase.constData(), passphrase.size(),
                      reinterpret_cast<const unsigned char*>(salt.constData()), derivation.OpsLimit,
                      size_t(derivation.MemLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw ECipherError(QCoreApplication::translate(
                               "Stowbox", "The container key could not be derived: Argon2id needs %1 MiB "
                                          "of memory that is not available.")
                               .arg(derivation.MemLimitKiB / 1024));
    cache.Keys.emplace(index, key);
    return key;
}
