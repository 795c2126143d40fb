#pragma once

#include "crypto/CipherErrors.h"
#include "crypto/THash.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <type_traits>

class QIODevice;

// Root of the cipher family. A cipher object serves one operation: it is keyed, runs any number of
// buffer or stream calls (each continuing the chain where the previous one stopped), and is wiped.
// Destroying a cipher wipes it too.
class TCipher {
public:
    TCipher() = default;
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;
    virtual ~TCipher() = default;

    // Largest key, in bits.
    virtual int MaxKeySize() const = 0;
    bool Initialized() const { return FInitialized; }

    // Keys the cipher with the first bits/8 bytes of key. Without an initialisation vector the
    // cipher derives one from the key.
    virtual void InitWithKey(const void* key, int bits, const void* initVector = nullptr) = 0;
    // Destroys all key material; the cipher is unkeyed afterwards.
    virtual void Wipe();
    virtual void RestartChain() = 0;
    // The whole buffer in the cipher's mode; input and output may be the same place.
    virtual void EncryptBuffer(const void* input, void* output, qsizetype length) = 0;
    virtual void DecryptBuffer(const void* input, void* output, qsizetype length) = 0;
    // The Base64 text of the text's bytes encrypted in 8-bit CFB, and back.
    virtual QString ProtectText(const QByteArray& text) = 0;
    virtual QByteArray UnprotectText(const QString& protectedText) = 0;

    // Keys the cipher with the digest of the phrase's bytes, e.g. InitFromPassphrase<TSha1>(phrase).
    template <class Digest> void InitFromPassphrase(const QByteArray& phrase) {
        static_assert(std::is_base_of_v<THash, Digest>, "the key is derived by a THash class");
        InitFromPassphrase(phrase, [] { return std::unique_ptr<THash>(new Digest); });
    }

    // Transform count bytes from source to target in chunks of StreamChunkSize bytes, continuing
    // the chain; returns the bytes read, less than count only when the source ended early.
    quint32 EncryptStreamBytes(QIODevice& source, QIODevice& target, quint32 count);
    quint32 DecryptStreamBytes(QIODevice& source, QIODevice& target, quint32 count);

    // A multiple of every block size, so chunks chain like one buffer.
    static constexpr qsizetype StreamChunkSize = 64 * 1024;

protected:
    void SetInitialized(bool initialized) { FInitialized = initialized; }

private:
    using DigestFactory = std::unique_ptr<THash> (*)();
    void InitFromPassphrase(const QByteArray& phrase, DigestFactory makeDigest);
    quint32 TransformStream(QIODevice& source, QIODevice& target, quint32 count, bool encrypt);

    bool FInitialized = false;
};
