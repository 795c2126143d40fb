/*
 * Drives digests through the shared THash interface: Init starts one, Update feeds it, Final
 * returns the result and ends it, and feeding or finishing outside that span has to throw
 * EHashError. Qt Test runs a slot once per row where it has a matching _data slot. The key tests
 * compare ciphertexts made with a phrase-derived key against those made with a key hashed by Qt.
 * Two stub digests force the derivation to fail, which must leave the cipher without a key.
 */
#include "crypto/TBlowfish.h"
#include "crypto/TMd5.h"
#include "crypto/TSha1.h"

#include <QCryptographicHash>
#include <QTest>
#include <openssl/evp.h>

#include <memory>
#include <new>

// SHA-1 and MD5 known answers, the digest's start/finish rule, and key derivation from a phrase.
class TestDigests : public QObject {
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void piecesGiveTheWholeDigest();
    void unstartedDigestRefuses_data();
    void unstartedDigestRefuses();
    void passphraseKeyIsTheDigest_data();
    void passphraseKeyIsTheDigest();
    void failedDerivationReportsAndUnkeys_data();
    void failedDerivationReportsAndUnkeys();
};

namespace {

enum class Algorithm { Sha1, Md5 };

// The caller owns a fresh, unstarted digest. A value other than Sha1 gives MD5, so a new Algorithm
// entry needs a branch here.
std::unique_ptr<THash> Make(Algorithm a) {
    if (a == Algorithm::Sha1)
        return std::make_unique<TSha1>();
    return std::make_unique<TMd5>();
}

// A digest whose input step fails, as an allocation failure would.
class TFailingHash : public THash {
public:
    TFailingHash() : THash(EVP_sha1()) {}
    int HashSize() const override { return 160; }
    void Update(const void*, qsizetype) override { throw std::bad_alloc(); }
};

// A digest too short to be a Blowfish key.
class TTinyHash : public THash {
public:
    TTinyHash() : THash(EVP_sha1()) {}
    // The size is in bits: 4 is less than one byte, and Blowfish keys start at 32 bits.
    int HashSize() const override { return 4; }
    void Final(void* digest) override {
        // The base still computes a full SHA-1 and writes 20 bytes. They land in this local array
        // and one byte goes on, because a caller that sized its buffer from HashSize would have no
        // room for 20.
        unsigned char full[20];
        THash::Final(full);
        *static_cast<unsigned char*>(digest) = full[0];
    }
};

} // namespace

void TestDigests::knownAnswers_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("digest");
    const auto sha1 = int(Algorithm::Sha1), md5 = int(Algorithm::Md5);
    QTest::newRow("SHA-1 empty") << sha1 << QByteArray()
                                 << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    QTest::newRow("SHA-1 abc") << sha1 << QByteArray("abc")
                               << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes: with the padding byte and the 8-byte length that makes 65, one more than a 64-byte
    // block holds, so the padding spills into a second block.
    QTest::newRow("SHA-1 two blocks")
        << sha1 << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    QTest::newRow("SHA-1 million a") << sha1 << QByteArray(1000000, 'a')
                                     << QByteArray("34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    QTest::newRow("MD5 empty") << md5 << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("MD5 a") << md5 << QByteArray("a") << QByteArray("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("MD5 abc") << md5 << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("MD5 message digest")
        << md5 << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("MD5 alphabet") << md5 << QByteArray("abcdefghijklmnopqrstuvwxyz")
                                  << QByteArray("c3fcd3d76192e4007dfb496cca67e13b");
    QTest::newRow("MD5 80 digits") << md5 << QByteArray("1234567890").repeated(8)
                                   << QByteArray("57edf4a22be3c955ac49da2e2107b67a");
}

void TestDigests::knownAnswers() {
    QFETCH(int, algorithm);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, digest);
    const auto hash = Make(Algorithm(algorithm));
    // Two hex digits make a byte and HashSize counts bits: 40 digits give 160 for SHA-1, 32 give
    // 128 for MD5.
    QCOMPARE(hash->HashSize(), int(digest.size() / 2 * 8));
    hash->Init();
    hash->Update(message);
    QCOMPARE(hash->Final().toHex(), digest);
    // Starting again gives the same answer: finishing left nothing behind.
    hash->Init();
    hash->Update(message);
    QCOMPARE(hash->Final().toHex(), digest);
}

void TestDigests::piecesGiveTheWholeDigest() {
    QByteArray message;
    for (int i = 0; i < 1000; ++i)
        message += char(i * 7);
    for (Algorithm a : {Algorithm::Sha1, Algorithm::Md5}) {
        const auto whole = Make(a), pieces = Make(a);
        whole->Init();
        whole->Update(message);
        pieces->Init();
        // The step adds the old n to pos before working out the next one. Sizes run 1, 4, 13, 40,
        // 121, 102, 45 and so on, so pieces fall below and above the 64-byte block; mid() cuts the
        // last one short.
        for (qsizetype pos = 0, n = 1; pos < message.size(); pos += n, n = n * 3 % 131 + 1)
            pieces->Update(message.mid(pos, n));
        QCOMPARE(pieces->Final(), whole->Final());
    }
}

void TestDigests::unstartedDigestRefuses_data() {
    QTest::addColumn<bool>("finishedBefore");
    QTest::addColumn<bool>("feed");
    QTest::newRow("fed before start") << false << true;
    QTest::newRow("finished before start") << false << false;
    QTest::newRow("fed after finish") << true << true;
    QTest::newRow("finished twice") << true << false;
}

void TestDigests::unstartedDigestRefuses() {
    QFETCH(bool, finishedBefore);
    QFETCH(bool, feed);
    TSha1 hash;
    if (finishedBefore) {
        hash.Init();
        hash.Final();
    }
    try {
        if (feed)
            hash.Update("x");
        else
            hash.Final();
        QFAIL("an unstarted digest did the work");
    } catch (const EHashError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Hash not initialized"));
    }
}

void TestDigests::passphraseKeyIsTheDigest_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("phrase");
    QTest::newRow("SHA-1, letters") << int(Algorithm::Sha1) << QByteArray("GravelMoonQuietFerns");
    QTest::newRow("SHA-1, empty") << int(Algorithm::Sha1) << QByteArray();
    // The second escape ends at n, which is no hex digit, so this is six bytes. The byte ff is not
    // valid in UTF-8, so a detour through decoded text would change the key.
    QTest::newRow("SHA-1, bytes above 127") << int(Algorithm::Sha1) << QByteArray("gr\xc3\xbcn\xff");
    QTest::newRow("MD5, letters and digits")
        << int(Algorithm::Md5) << QByteArray("pqowieurytmz64957486957zmxn");
    // Without the explicit length the constructor would stop at the zero byte and the phrase would
    // be just a.
    QTest::newRow("MD5, embedded zero") << int(Algorithm::Md5) << QByteArray("a\0b", 3);
}

void TestDigests::passphraseKeyIsTheDigest() {
    QFETCH(int, algorithm);
    QFETCH(QByteArray, phrase);
    const bool sha1 = Algorithm(algorithm) == Algorithm::Sha1;
    const QByteArray key =
        QCryptographicHash::hash(phrase, sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5);
    TBlowfish derived, direct;
    if (sha1)
        derived.InitFromPassphrase<TSha1>(phrase);
    else
        derived.InitFromPassphrase<TMd5>(phrase);
    // This key was hashed by Qt, independently of the classes under test. Its length is passed in
    // bits: 20 bytes give 160, 16 give 128.
    direct.InitWithKey(key.constData(), int(key.size() * 8));
    // 24 bytes are three whole 8-byte blocks, so CBC needs no padding. No initial vector is set on
    // either cipher here, so the two differ only in how they got their key.
    QByteArray a(24, 'p'), b(24, 'p');
    derived.EncryptCbc(a.constData(), a.data(), a.size());
    direct.EncryptCbc(b.constData(), b.data(), b.size());
    QCOMPARE(a.toHex(), b.toHex());
}

void TestDigests::failedDerivationReportsAndUnkeys_data() {
    QTest::addColumn<bool>("tooShort");
    QTest::newRow("digest fails") << false;
    QTest::newRow("digest too short for a key") << true;
}

void TestDigests::failedDerivationReportsAndUnkeys() {
    QFETCH(bool, tooShort);
    TBlowfish bf;
    // A working key comes first; otherwise the final check would pass on a cipher that never had
    // one.
    bf.InitFromPassphrase<TSha1>("earlier key");
    try {
        // Both rows expect the same ECipherError text, so the bad_alloc thrown by TFailingHash
        // must be translated on its way out.
        if (tooShort)
            bf.InitFromPassphrase<TTinyHash>("phrase");
        else
            bf.InitFromPassphrase<TFailingHash>("phrase");
        QFAIL("the key derivation succeeded");
    } catch (const ECipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Unable to allocate sufficient memory for hash digest"));
    }
    QVERIFY(!bf.Initialized());
}

QTEST_APPLESS_MAIN(TestDigests)
#include "tst_digests.moc"
