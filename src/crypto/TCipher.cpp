/*
 * Keys a cipher from the digest of a pass phrase and passes streams through it chunk by chunk.
 * Both stream directions share TransformStream, which reads a chunk, transforms it in place and
 * writes it out before reading the next. It does not restart the chain, so a second call carries
 * on from the cipher's current state.
 */
#include "crypto/TCipher.h"

#include "crypto/DeviceIo.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QIODevice>
#include <openssl/crypto.h>

#include <cstring>
#include <vector>

namespace {

// A short write is retried, so the error that stopped it is the one reported.
void WriteFully(QIODevice& target, const char* data, qsizetype length) {
    while (length > 0) {
        const qint64 n = target.write(data, length);
        // Zero counts as failure too; a device that accepts nothing would otherwise keep the loop
        // running for ever.
        if (n <= 0)
            throw EContainerError(QCoreApplication::translate("Stowbox", "Cannot write %1: %2")
                                      .arg(DeviceName(target), target.errorString()));
        data += n;
        length -= n;
    }
}

// Heap bytes that hold key material or plain text; overwritten when released.
class SecretBuffer {
public:
    explicit SecretBuffer(size_t size) : FBytes(size) {}
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer() {
        // An empty vector may return a null pointer, which memset must not be given.
        if (FBytes.empty())
            return;
        std::memset(FBytes.data(), 0xFF, FBytes.size());
        OPENSSL_cleanse(FBytes.data(), FBytes.size());
    }
    char* data() { return FBytes.data(); }

private:
    std::vector<char> FBytes;
};

} // namespace

void TCipher::Wipe() {
    FInitialized = false;
}

void TCipher::InitFromPassphrase(const QByteArray& phrase, DigestFactory makeDigest) {
    if (FInitialized)
        Wipe();
    try {
        const std::unique_ptr<THash> digest = makeDigest();
        // The digest's size is in bits and is rounded up to bytes: 160 bits make 20.
        SecretBuffer key(size_t(std::max((digest->HashSize() + 7) / 8, 0)));
        digest->Init();
        digest->Update(phrase);
        digest->Final(key.data());
        // A digest longer than the cipher's largest key is cut: for Blowfish's 448 bits, a 512-bit
        // digest gives its first 56 bytes, while a 160-bit one is used whole.
        InitWithKey(key.data(), std::min(MaxKeySize(), digest->HashSize()));
    } catch (const std::exception&) {
        throw ECipherError(QStringLiteral("Unable to allocate sufficient memory for hash digest"));
    }
}

quint32 TCipher::EncryptStreamBytes(QIODevice& source, QIODevice& target, quint32 count) {
    return TransformStream(source, target, count, true);
}

quint32 TCipher::DecryptStreamBytes(QIODevice& source, QIODevice& target, quint32 count) {
    return TransformStream(source, target, count, false);
}

quint32 TCipher::TransformStream(QIODevice& source, QIODevice& target, quint32 count, bool encrypt) {
    if (!FInitialized)
        throw EBlockCipherError(QStringLiteral("Cipher not initialized"));
    SecretBuffer buffer(size_t(std::min<qint64>(count, StreamChunkSize)));
    quint32 total = 0;
    while (total < count) {
        // Only the last chunk may be short. The CBC operations end the chain at a partial block,
        // so StreamChunkSize has to be a multiple of the block size.
        const qsizetype wanted = qsizetype(std::min<qint64>(count - total, StreamChunkSize));
        const qsizetype got = ReadFully(source, buffer.data(), wanted);
        if (encrypt)
            EncryptBuffer(buffer.data(), buffer.data(), got);
        else
            DecryptBuffer(buffer.data(), buffer.data(), got);
        WriteFully(target, buffer.data(), got);
        total += quint32(got);
        // The source ended before count bytes. That is no error here; the caller can tell from a
        // total smaller than count.
        if (got < wanted)
            break;
    }
    return total;
}
