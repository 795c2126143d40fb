/*
 * Checks the CFB-8 calls of TBlowfish against a slow reference built here from single-block
 * encryption, then ProtectText and UnprotectText, then the Base64 helpers alone. A cipher object
 * carries its chain position from call to call, so the tests take a fresh one from Keyed()
 * wherever output has to begin at the start of the chain. Nothing random goes into that start, so
 * equal passwords give equal text. Malformed or cut-off Base64 is decoded as far as it goes, while
 * a cipher without a key throws.
 */
#include "crypto/Base64Text.h"
#include "crypto/TBlowfish.h"
#include "crypto/TMd5.h"

#include <QTest>

// The protected text form: Blowfish in 8-bit CFB under an MD5-derived key, written as Base64.
class TestProtectedText : public QObject {
    Q_OBJECT

private slots:
    void cfb8MatchesReference();
    void protectedTextShape_data();
    void protectedTextShape();
    void roundTripEveryLength();
    void sharedPrefixGivesSharedCipherPrefix();
    void incompleteTrailingGroupIsIgnored();
    void unkeyedCipherRefusesText_data();
    void unkeyedCipherRefusesText();
    void encodeBase64_data();
    void encodeBase64();
    void decodeBase64_data();
    void decodeBase64();
};

namespace {

const QByteArray KeyString = "pqowieurytmz64957486957zmxn";

std::unique_ptr<TBlowfish> Keyed() {
    auto bf = std::make_unique<TBlowfish>();
    bf->InitFromPassphrase<TMd5>(KeyString);
    return bf;
}

// NIST SP 800-38A CFB-8 from single blocks, starting at E(0).
QByteArray ReferenceCfb8(const QByteArray& input, bool encrypt) {
    TBlowfish bf;
    bf.InitFromPassphrase<TMd5>(KeyString);
    QByteArray shift(8, '\0'), out;
    bf.EncryptBlock(shift.constData(), shift.data());
    for (char in : input) {
        QByteArray t(8, '\0');
        bf.EncryptBlock(shift.constData(), t.data());
        // Just the first byte of the encrypted register serves as keystream; the other seven are
        // dropped.
        const char o = char(in ^ t[0]);
        out += o;
        // The register drops its oldest byte and takes in the ciphertext byte, which is the output
        // when encrypting and the input when decrypting. Feeding back the plain byte in one
        // direction would break the round trip after the first byte.
        shift = shift.mid(1) + (encrypt ? o : in);
    }
    return out;
}

// Builds a repeatable string from the characters ! to z, codes 33 to 122: indices 0 to 3 give
// offsets 0, 37, 74 and 21, hence !Fk6. 37 and 90 share no factor, so no character recurs within
// the first 90.
QByteArray Password(int n) {
    QByteArray p;
    for (int i = 0; i < n; ++i)
        p += char('!' + (i * 37) % 90);
    return p;
}

} // namespace

void TestProtectedText::cfb8MatchesReference() {
    const QByteArray plain = Password(41) + "\x00\xff\x80" + Password(7);
    const QByteArray expected = ReferenceCfb8(plain, true);
    // The reference must first undo its own output, or agreeing with it would prove little.
    QCOMPARE(ReferenceCfb8(expected, false), plain);

    // One call, in place.
    auto bf = Keyed();
    QByteArray buffer = plain;
    bf->EncryptCfb8(buffer.constData(), buffer.data(), buffer.size());
    QCOMPARE(buffer.toHex(), expected.toHex());
    // Encryption moved the chain on, so decryption needs a new cipher at the starting point.
    bf = Keyed();
    bf->DecryptCfb8(buffer.constData(), buffer.data(), buffer.size());
    QCOMPARE(buffer, plain);

    // Pieces continue the chain.
    bf = Keyed();
    QByteArray pieces;
    // Piece sizes cycle through 1, 2, 3, 4 and 5, so the cuts fall at different places in the
    // 8-byte register. A chain that restarted with each call would go wrong from the second piece
    // on.
    for (qsizetype pos = 0, n = 1; pos < plain.size(); pos += n, n = n % 5 + 1) {
        QByteArray piece = plain.mid(pos, n);
        bf->EncryptCfb8(piece.constData(), piece.data(), piece.size());
        pieces += piece;
    }
    QCOMPARE(pieces, expected);

    // The text form is the Base64 of exactly these bytes.
    QCOMPARE(Keyed()->ProtectText(plain), QString::fromLatin1(expected.toBase64()));
}

void TestProtectedText::protectedTextShape_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("ending");
    QTest::newRow("empty") << 0 << QString();
    QTest::newRow("1 byte") << 1 << QStringLiteral("==");
    QTest::newRow("2 bytes") << 2 << QStringLiteral("=");
    QTest::newRow("3 bytes") << 3 << QString();
    QTest::newRow("4 bytes") << 4 << QStringLiteral("==");
    QTest::newRow("8 bytes") << 8 << QStringLiteral("=");
    QTest::newRow("27 bytes") << 27 << QString();
}

void TestProtectedText::protectedTextShape() {
    QFETCH(int, length);
    QFETCH(QString, ending);
    const QString text = Keyed()->ProtectText(Password(length));
    // Each started group of 3 bytes makes 4 characters: 4 bytes give 4 * (6 / 3) = 8, and 0 bytes
    // give 0. A line break would spoil the count.
    QCOMPARE(text.size(), 4 * ((length + 2) / 3));
    // Matching the count as well as the ending shows that no padding sign stands earlier in the
    // text.
    QCOMPARE(text.count(u'='), ending.size());
    QVERIFY(text.endsWith(ending));
    for (QChar c : text)
        QVERIFY2(c.isLetterOrNumber() || c == u'+' || c == u'/' || c == u'=', qPrintable(text));
}

void TestProtectedText::roundTripEveryLength() {
    for (int n = 0; n <= 70; ++n) {
        const QByteArray password = Password(n);
        const QString text = Keyed()->ProtectText(password);
        QCOMPARE(Keyed()->ProtectText(password), text);
        QCOMPARE(Keyed()->UnprotectText(text), password);
    }
    QCOMPARE(Keyed()->UnprotectText(QString()), QByteArray());
}

void TestProtectedText::sharedPrefixGivesSharedCipherPrefix() {
    const QByteArray a = "secret-one", b = "secret-two";
    const qsizetype k = 7;
    const QByteArray ca = QByteArray::fromBase64(Keyed()->ProtectText(a).toLatin1());
    const QByteArray cb = QByteArray::fromBase64(Keyed()->ProtectText(b).toLatin1());
    QCOMPARE(ca.left(k), cb.left(k));
    // The strings part at index 7, o against t. Both chains hold the same register up to here, so
    // the keystream byte is equal and different plain bytes must give different cipher bytes.
    QVERIFY(ca[k] != cb[k]);
}

void TestProtectedText::incompleteTrailingGroupIsIgnored() {
    const QByteArray password = "abcdef";
    const QString text = Keyed()->ProtectText(password);
    QCOMPARE(Keyed()->UnprotectText(text + QStringLiteral("QU")), password);
    // 6 bytes make 8 characters without padding. Dropping one leaves 7, so the second group is
    // incomplete and just abc comes back.
    QCOMPARE(Keyed()->UnprotectText(text.left(text.size() - 1)), password.left(3));
}

void TestProtectedText::unkeyedCipherRefusesText_data() {
    QTest::addColumn<int>("operation");
    QTest::newRow("ProtectText") << 0;
    QTest::newRow("ProtectText, empty") << 1;
    QTest::newRow("UnprotectText") << 2;
    QTest::newRow("EncryptCfb8") << 3;
    QTest::newRow("DecryptCfb8") << 4;
}

void TestProtectedText::unkeyedCipherRefusesText() {
    QFETCH(int, operation);
    auto bf = Keyed();
    // Wiping a cipher that had a key asks more than using a new one: the old key must no longer
    // work.
    bf->Wipe();
    char buffer[4] = {};
    try {
        switch (operation) {
        case 0:
            bf->ProtectText("password");
            break;
        case 1:
            // Empty input must not slip past the key check, though there is nothing to encrypt.
            bf->ProtectText(QByteArray());
            break;
        case 2:
            bf->UnprotectText(QStringLiteral("cGFzcw=="));
            break;
        case 3:
            bf->EncryptCfb8(buffer, buffer, 4);
            break;
        case 4:
            bf->DecryptCfb8(buffer, buffer, 4);
            break;
        }
        QFAIL("an unkeyed cipher did the work");
    } catch (const EBlockCipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cipher not initialized"));
    }
}

void TestProtectedText::encodeBase64_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
    // The bits of fbff split into 62, 63 and 60, that is +, / and 8, so both characters that are
    // neither letter nor digit are covered.
    QTest::newRow("last two letters") << QByteArray::fromHex("fbff") << QStringLiteral("+/8=");
    QTest::newRow("60 bytes, no line break") << QByteArray(60, '\0') << QString(80, u'A');
}

void TestProtectedText::encodeBase64() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(EncodeBase64Text(bytes), text);
    QCOMPARE(DecodeBase64Text(text), bytes);
}

void TestProtectedText::decodeBase64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("shorter than a group") << QStringLiteral("Zm9") << QByteArray();
    QTest::newRow("trailing partial group") << QStringLiteral("Zm9vYg") << QByteArray("foo");
    QTest::newRow("trailing single character") << QStringLiteral("Zm9vY") << QByteArray("foo");
    // Padding in third place ends the group after one byte, and the A behind it is ignored.
    QTest::newRow("third character padding") << QStringLiteral("Zg=A") << QByteArray("f");
    // Padding closes its own group, not the text: decoding goes on with the next four characters.
    QTest::newRow("padding inside the text") << QStringLiteral("Zg==Zm9v") << QByteArray("ffoo");
    QTest::newRow("two bytes then more") << QStringLiteral("Zm8=YmFy") << QByteArray("fobar");
    // Z is 25, or 011001 in bits; with zero bits for the * the first byte is 01100100, the letter
    // d.
    QTest::newRow("outside the alphabet counts as zero") << QStringLiteral("Z*==") << QByteArray("d");
    QTest::newRow("non-Latin character counts as zero") << QStringLiteral("Z\u00e9==") << QByteArray("d");
}

void TestProtectedText::decodeBase64() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeBase64Text(text), bytes);
}

QTEST_APPLESS_MAIN(TestProtectedText)
#include "tst_protectedtext.moc"
