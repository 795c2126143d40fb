// Container decryption and protected texts on whatever a stored file or a settings file holds.
// The first byte picks the reader, the rest is its input.
#include "FuzzTargets.h"
#include "crypto/ContainerFormat2.h"
#include "crypto/TBlowfish.h"
#include "crypto/TFormat2Reader.h"
#include "crypto/TSha1.h"

namespace {

const QByteArray Passphrase = QByteArrayLiteral("fuzz pass phrase");

// Argon2id at its cheapest, so an input costs a decryption, not a key derivation.
QByteArray CheapHeaderStart() {
    QByteArray head(reinterpret_cast<const char*>(ContainerFormat2::Tag), ContainerFormat2::TagBytes);
    head += char(ContainerFormat2::Version);
    head += char(ContainerFormat2::HeaderBytes);
    head += QByteArray::fromHex("00000001"); // one pass
    head += QByteArray::fromHex("00000008"); // 8 KiB
    head += QByteArray(ContainerFormat2::SaltBytes, '\0');
    return head;
}

void ReadFormat2(const QByteArray& container) {
    TFormat2Reader reader(Passphrase, {QStringLiteral("fuzz")}, [](const char*, qsizetype) {});
    reader.Feed(container.constData(), container.size());
    reader.Finish();
}

} // namespace

int FuzzContainer(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 3) {
        case 0:
            // The stream header and the chunks after a header with cheap limits.
            ReadFormat2(CheapHeaderStart() + input);
            break;
        case 1: {
            // The header itself, its limits kept cheap where it has them.
            QByteArray container = input;
            if (container.size() >= 18)
                container.replace(10, 8, QByteArray::fromHex("0000000100000008"));
            ReadFormat2(container);
            break;
        }
        default: {
            TBlowfish cipher;
            cipher.InitFromPassphrase<TSha1>(Passphrase);
            (void)cipher.UnprotectText(QString::fromUtf8(input));
            break;
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
