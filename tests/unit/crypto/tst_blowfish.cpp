/*
 * Drives the Blowfish cipher through single blocks, chained messages and refused calls, and
 * compares the bytes with fixed tables or with a second computation. Qt Test fills rows in each
 * slot ending in _data and then runs the slot of the same name once per row. The helpers wrap the
 * pointer-based calls in byte arrays. The chained calls move a chain value kept inside the cipher
 * object, while single-block calls leave it alone. A test therefore has to key the object first
 * and call RestartChain before it decrypts or repeats a message with the same object.
 */
#include "TestFiles.h"
#include "crypto/BlowfishLanes.h"
#include "crypto/TBlowfish.h"
#include "crypto/TMd5.h"
#include "crypto/TSha1.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

// Blowfish block, key set-up and the CBC chaining, checked against published vectors and a
// reference chaining written here from single blocks.
class TestBlowfish : public QObject {
    Q_OBJECT

private slots:
    void blockVectors_data();
    void blockVectors();
    void keyLengthVectors_data();
    void keyLengthVectors();
    void publishedCbcVector();
    void initVectorIsEncryptedZeroBlock();
    void cbcMatchesBlockByBlockReference_data();
    void cbcMatchesBlockByBlockReference();
    void fastChainingMatchesGenericChaining();
    void chainCarriesOverPieces();
    void vectorLanesMatchScalarRounds_data();
    void vectorLanesMatchScalarRounds();
    void shortFinalBlockEndsTheChain();
    void restartChainReturnsToInitVector();
    void invalidKeySizes_data();
    void invalidKeySizes();
    void unkeyedCipherRefusesWork_data();
    void unkeyedCipherRefusesWork();
    void wipeUnkeysAndRekeyingReplacesTheKey();
};

namespace {

// Leaves the chain value of the cipher untouched, so tests can call it between chained calls to
// work out an expected result. The block must hold at least 8 bytes.
QByteArray Encrypted(TBlowfish& bf, const QByteArray& block) {
    QByteArray out(8, '\0');
    bf.EncryptBlock(block.constData(), out.data());
    return out;
}

// The result is as long as the first argument, which arrives as a copy, and the second must be at
// least that long. A 3-byte tail XORed with an 8-byte pad thus gives 3 bytes.
QByteArray Xor(QByteArray a, const QByteArray& b) {
    for (qsizetype i = 0; i < a.size(); ++i)
        a[i] = char(a[i] ^ b[i]);
    return a;
}

// CBC with residual-block termination, one block at a time.
QByteArray ReferenceCbcEncrypt(TBlowfish& bf, const QByteArray& iv, const QByteArray& plain) {
    // The running chain value starts as the initialisation vector and is then replaced by each
    // cipher block. The chain inside the cipher object plays no part, which keeps this computation
    // independent of the code under test.
    QByteArray cv = iv, out;
    qsizetype pos = 0;
    for (; pos + 8 <= plain.size(); pos += 8) {
        cv = Encrypted(bf, Xor(plain.mid(pos, 8), cv));
        out += cv;
    }
    // A tail of 1 to 7 bytes is XORed with the start of the encrypted chain value, so the output
    // stays as long as the input. With 11 bytes, the loop handles 8 and this step the last 3. With
    // 16 bytes nothing is left and no pad is made.
    if (pos < plain.size())
        out += Xor(plain.mid(pos), Encrypted(bf, cv));
    return out;
}

// Continues from wherever the chain of the cipher stands and moves it on, so two calls in a row
// act as one message unless RestartChain comes between them.
QByteArray EncryptCbc(TBlowfish& bf, const QByteArray& in) {
    QByteArray out(in.size(), '\0');
    bf.EncryptCbc(in.constData(), out.data(), in.size());
    return out;
}

// Uses the same chain value in the cipher object as encryption does. Decrypting what the object
// has just encrypted needs RestartChain first.
QByteArray DecryptCbc(TBlowfish& bf, const QByteArray& in) {
    QByteArray out(in.size(), '\0');
    bf.DecryptCbc(in.constData(), out.data(), in.size());
    return out;
}

const QByteArray ZeroBlock(8, '\0');

} // namespace

void TestBlowfish::blockVectors_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Each row holds key, plain block and cipher block as 16 hex digits, which is 8 bytes apiece.
    const char* rows[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // The row name carries both key and plain block because the key alone repeats:
    // 0123456789ABCDEF, for example, stands in two rows with different plain blocks.
    for (const auto& row : rows)
        QTest::addRow("key %s plain %s", row[0], row[1])
            << QByteArray::fromHex(row[0]) << QByteArray::fromHex(row[1]) << QByteArray::fromHex(row[2]);
}

void TestBlowfish::blockVectors() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    TBlowfish bf;
    // The key size is given in bits, so the 8 key bytes of a row are passed as 64.
    bf.InitWithKey(key.constData(), 64);
    QCOMPARE(Encrypted(bf, plain).toHex(), cipher.toHex());
    QByteArray back(8, '\0');
    bf.DecryptBlock(cipher.constData(), back.data());
    QCOMPARE(back.toHex(), plain.toHex());
    // In place.
    QByteArray block = plain;
    // Input and output are the same buffer here. An implementation that wrote half of the block
    // before it had read all of it would fail this round trip.
    bf.EncryptBlock(block.constData(), block.data());
    bf.DecryptBlock(block.constData(), block.data());
    QCOMPARE(block, plain);
}

void TestBlowfish::keyLengthVectors_data() {
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<QByteArray>("cipher");
    // The position in the table encodes the key length: entry n - 1 belongs to a key of n bytes,
    // so the order of the entries must not change.
    const char* results[] = {"F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
                             "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
                             "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
                             "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
                             "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
                             "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};
    for (int n = 1; n <= 24; ++n)
        QTest::addRow("%d key bytes", n) << n << QByteArray::fromHex(results[n - 1]);
}

void TestBlowfish::keyLengthVectors() {
    QFETCH(int, keyBytes);
    QFETCH(QByteArray, cipher);
    const QByteArray key = QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    TBlowfish bf;
    // Every row uses the front part of the same 24-byte key. Row 3, for instance, passes 24 bits
    // and so keys the cipher with F0 E1 D2 only.
    bf.InitWithKey(key.constData(), keyBytes * 8);
    QCOMPARE(Encrypted(bf, QByteArray::fromHex("FEDCBA9876543210")).toHex(), cipher.toHex());
}

void TestBlowfish::publishedCbcVector() {
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const QByteArray iv = QByteArray::fromHex("FEDCBA9876543210");
    // The text has 28 characters and the four zero bytes bring it to 32, which is four whole
    // blocks. No residual block arises, so the result is that of plain CBC.
    const QByteArray plain = QByteArray("7654321 Now is the time for ") + QByteArray(4, '\0');
    const QByteArray cipher =
        QByteArray::fromHex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    TBlowfish bf;
    bf.InitWithKey(key.constData(), 128, iv.constData());
    QCOMPARE(EncryptCbc(bf, plain).toHex(), cipher.toHex());
    // Encryption has left the last cipher block as the chain value. Without going back to the
    // initialisation vector, the first decrypted block would come out wrong.
    bf.RestartChain();
    QCOMPARE(DecryptCbc(bf, cipher), plain);
}

void TestBlowfish::initVectorIsEncryptedZeroBlock() {
    // Without an initialisation vector, one block P encrypts to E(P xor E(0)), and a message of
    // 1 to 7 bytes is XORed with E(E(0)).
    const QByteArray key = QCryptographicHash::hash("passphrase", QCryptographicHash::Sha1);
    TBlowfish bf;
    bf.InitWithKey(key.constData(), 160);
    const QByteArray iv = Encrypted(bf, ZeroBlock);
    const QByteArray block = "8 bytes!";
    QCOMPARE(EncryptCbc(bf, block), Encrypted(bf, Xor(block, iv)));
    bf.RestartChain();
    // The restart puts the chain back at E(0). Five bytes make no whole block, so they are XORed
    // with the first five bytes of E(E(0)).
    QCOMPARE(EncryptCbc(bf, "short"), Xor("short", Encrypted(bf, iv)));
}

void TestBlowfish::cbcMatchesBlockByBlockReference_data() {
    QTest::addColumn<int>("length");
    // The lengths cover no input at all, a tail without a whole block (1 and 7), whole blocks
    // only, and both together: 1003 bytes are 125 blocks and a tail of 3.
    for (int length : {0, 1, 7, 8, 9, 15, 16, 31, 32, 33, 39, 40, 41, 1000, 1003})
        QTest::addRow("%d bytes", length) << length;
}

void TestBlowfish::cbcMatchesBlockByBlockReference() {
    QFETCH(int, length);
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const QByteArray plain = TestBytes(length, quint32(length) + 1);
    TBlowfish bf;
    bf.InitWithKey(key.constData(), 128);
    // The cipher was keyed without an initialisation vector, so the reference has to be given the
    // default starting value, E(0), explicitly.
    const QByteArray iv = Encrypted(bf, ZeroBlock);
    const QByteArray cipher = EncryptCbc(bf, plain);
    QCOMPARE(cipher.toHex(), ReferenceCbcEncrypt(bf, iv, plain).toHex());
    bf.RestartChain();
    QCOMPARE(DecryptCbc(bf, cipher), plain);
    // In place, through the buffer operations.
    QByteArray buffer = plain;
    bf.RestartChain();
    bf.EncryptBuffer(buffer.constData(), buffer.data(), buffer.size());
    QCOMPARE(buffer, cipher);
    bf.RestartChain();
    bf.DecryptBuffer(buffer.constData(), buffer.data(), buffer.size());
    QCOMPARE(buffer, plain);
}

void TestBlowfish::fastChainingMatchesGenericChaining() {
    // Blowfish keeps its own CBC loops for speed; they must agree with the generic 64-bit chaining
    // for every remainder of the multi-block decryption.
    const QByteArray key = QCryptographicHash::hash("other", QCryptographicHash::Md5);
    // Each path gets an object of its own, because both would otherwise move the same chain value.
    TBlowfish fast, generic;
    fast.InitWithKey(key.constData(), 128);
    generic.InitWithKey(key.constData(), 128);
    // Lengths up to 80 bytes give zero to ten whole blocks, with each possible tail of 0 to 7
    // bytes behind zero to nine of them.
    for (int length = 0; length <= 80; ++length) {
        const QByteArray plain = TestBytes(length, quint32(length) + 100);
        QByteArray viaFast = plain, viaGeneric = plain;
        fast.RestartChain();
        generic.RestartChain();
        fast.EncryptCbc(viaFast.constData(), viaFast.data(), length);
        // Naming the base class selects its version of the chaining even though the object is a
        // TBlowfish. A plain call would run the same code as the fast object and compare it with
        // itself.
        generic.TBlockCipher64::EncryptCbc(viaGeneric.constData(), viaGeneric.data(), length);
        QCOMPARE(viaFast, viaGeneric);
        fast.RestartChain();
        generic.RestartChain();
        // The buffers now hold the cipher text from above and are decrypted in place, so both
        // paths must lead back to the plain bytes.
        fast.DecryptCbc(viaFast.constData(), viaFast.data(), length);
        generic.TBlockCipher64::DecryptCbc(viaGeneric.constData(), viaGeneric.data(), length);
        QCOMPARE(viaFast, plain);
        QCOMPARE(viaGeneric, plain);
    }
}

void TestBlowfish::chainCarriesOverPieces() {
    // Pieces whose lengths are multiples of 8, only the last one shorter, give the one-call result.
    const QByteArray plain = TestBytes(8 * 1000 + 5, 7);
    TBlowfish whole, pieces;
    whole.InitFromPassphrase<TSha1>("chain");
    pieces.InitFromPassphrase<TSha1>("chain");
    const QByteArray expected = EncryptCbc(whole, plain);

    // The fixed seed gives the same piece lengths in every run, so a failure can be repeated.
    QRandomGenerator rng(11);
    QByteArray cipher, decrypted;
    TBlowfish decryptor;
    decryptor.InitFromPassphrase<TSha1>("chain");
    for (qsizetype pos = 0; pos < plain.size();) {
        const qsizetype left = plain.size() - pos;
        // While 320 or more bytes are left, a piece has 0 to 312 bytes in steps of 8, so it cannot
        // reach the 5-byte tail. Below 320 the whole rest goes in one piece. A zero length leaves
        // the position where it is and checks in passing that an empty call does not disturb the
        // chain.
        const qsizetype n = left < 8 * 40 ? left : 8 * qsizetype(rng.bounded(40));
        const QByteArray piece = EncryptCbc(pieces, plain.mid(pos, n));
        cipher += piece;
        // The decrypting object follows its own chain over the same pieces, so it never needs a
        // restart.
        decrypted += DecryptCbc(decryptor, piece);
        pos += n;
    }
    QCOMPARE(cipher, expected);
    QCOMPARE(decrypted, plain);
}

void TestBlowfish::vectorLanesMatchScalarRounds_data() {
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("keyBytes");
    const std::pair<const char*, TBlowfishLanes> kinds[] = {{"AVX2", TBlowfishLanes::blAvx2},
                                                            {"AVX-512", TBlowfishLanes::blAvx512}};
    for (const auto& [name, lanes] : kinds)
        for (int keyBytes : {16, 20})
            QTest::addRow("%s, %d key bytes", name, keyBytes) << int(lanes) << keyBytes;
}

// Both ciphers get the same key, vector and bytes, and the scalar one supplies the expected
// result. Decrypting a zero block afterwards gives D(0) XORed with the chain value, so equal
// results there mean equal chain values, which the plain output alone would not show.
void TestBlowfish::vectorLanesMatchScalarRounds() {
    // The vector lanes decipher whole steps of 32 or 64 blocks and leave the rest to the scalar
    // loop; every length up to past three steps covers each tail, residual block and hand-over.
    QFETCH(int, lanes);
    QFETCH(int, keyBytes);
    const auto wanted = TBlowfishLanes(lanes);
    TBlowfish vector, scalar;
    if (!CpuRunsBlowfishLanes(wanted)) {
        // The refusal is checked before the skip, so a processor without these instructions still
        // tests that UseLanes throws instead of accepting the choice.
        QVERIFY_THROWS_EXCEPTION(ECipherError, vector.UseLanes(wanted));
        QSKIP("this processor lacks these vector instructions");
    }
    vector.UseLanes(wanted);
    // The reference is pinned to the scalar rounds. Left to its default choice, it might run the
    // very lanes it is meant to check.
    scalar.UseLanes(TBlowfishLanes::blScalar);
    // The seed depends only on the row, so a failing key and length come up again in the next run.
    QRandomGenerator rng(quint32(lanes * 1000 + keyBytes));
    for (int keyNumber = 0; keyNumber < 3; ++keyNumber) {
        const QByteArray key = TestBytes(keyBytes, rng.generate());
        const QByteArray iv = TestBytes(8, rng.generate());
        vector.InitWithKey(key.constData(), keyBytes * 8, iv.constData());
        scalar.InitWithKey(key.constData(), keyBytes * 8, iv.constData());
        // A step of 64 blocks is 512 bytes, so three steps take 1536 bytes and 1700 goes 164 bytes
        // beyond them. For steps of 32 blocks, or 256 bytes, the range holds six whole steps.
        for (int length = 0; length <= 1700; ++length) {
            // Random bytes serve as cipher text directly. Each byte string decrypts to something,
            // so there is no need to encrypt first.
            const QByteArray cipher = TestBytes(length, rng.generate());
            scalar.RestartChain();
            vector.RestartChain();
            const QByteArray expected = DecryptCbc(scalar, cipher);
            const QString where = QStringLiteral("key %1, %2 bytes").arg(keyNumber).arg(length);
            QVERIFY2(DecryptCbc(vector, cipher) == expected, qPrintable(where));
            // The chain value left behind is the same.
            QVERIFY2(DecryptCbc(vector, ZeroBlock) == DecryptCbc(scalar, ZeroBlock), qPrintable(where));
            QByteArray inPlace = cipher;
            vector.RestartChain();
            vector.DecryptCbc(inPlace.constData(), inPlace.data(), length);
            QVERIFY2(inPlace == expected, qPrintable(where + QStringLiteral(", in place")));
            // Split into whole blocks at odd places, only the last piece shorter.
            if (length % 97 != 0)
                continue;
            vector.RestartChain();
            QByteArray pieces;
            for (qsizetype pos = 0; pos < length;) {
                // Pieces run from 8 to 720 bytes, so some are smaller than one vector step and
                // others span several. The added 1 keeps the length above zero, and the minimum
                // lets only the last piece end off a block boundary.
                const qsizetype n = std::min<qsizetype>(length - pos, 8 * qsizetype(1 + rng.bounded(90)));
                pieces += DecryptCbc(vector, cipher.mid(pos, n));
                pos += n;
            }
            QVERIFY2(pieces == expected, qPrintable(where + QStringLiteral(", in pieces")));
        }
    }
}

void TestBlowfish::shortFinalBlockEndsTheChain() {
    // After a short final block the chain value is E(previous chain value).
    TBlowfish bf;
    bf.InitFromPassphrase<TMd5>("end");
    const QByteArray first = EncryptCbc(bf, "abcdefgh");
    // The output is dropped on purpose: the call is made for what its three bytes do to the chain
    // value.
    EncryptCbc(bf, "xyz");
    const QByteArray chained = Encrypted(bf, first);
    // A zero block XORed with the chain value is the chain value itself, so this output is
    // E(E(first)) only if the short block left E(first) behind.
    QCOMPARE(EncryptCbc(bf, ZeroBlock), Encrypted(bf, chained));
}

void TestBlowfish::restartChainReturnsToInitVector() {
    const QByteArray iv = QByteArray::fromHex("0011223344556677");
    TBlowfish bf;
    // The text has 12 characters, hence 96 bits.
    bf.InitWithKey("key material", 96, iv.constData());
    const QByteArray first = EncryptCbc(bf, "sixteen bytes!!!");
    // The second call goes on from the last cipher block of the first, so the same text must
    // encrypt differently.
    QVERIFY(EncryptCbc(bf, "sixteen bytes!!!") != first);
    bf.RestartChain();
    QCOMPARE(EncryptCbc(bf, "sixteen bytes!!!"), first);
    // A vector passed by the caller is XORed into the first block as it is. Only the default start
    // is an encrypted block.
    QCOMPARE(first.left(8), Encrypted(bf, Xor("sixteen ", iv)));
}

// The rows mark the edges of the accepted sizes: 8 and 448 bits are the ends, and 12 passes as a
// multiple of 4 while 10 does not. The size 4 fails for being below 8, and 452 for being above
// 448.
void TestBlowfish::invalidKeySizes_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("4") << 4 << false;
    QTest::newRow("8") << 8 << true;
    QTest::newRow("10") << 10 << false;
    QTest::newRow("12") << 12 << true;
    QTest::newRow("160") << 160 << true;
    QTest::newRow("448") << 448 << true;
    QTest::newRow("452") << 452 << false;
    QTest::newRow("-8") << -8 << false;
}

void TestBlowfish::invalidKeySizes() {
    QFETCH(int, bits);
    QFETCH(bool, valid);
    const QByteArray key(64, 'k');
    TBlowfish bf;
    if (valid) {
        bf.InitWithKey(key.constData(), bits);
        QVERIFY(bf.Initialized());
        return;
    }
    try {
        bf.InitWithKey(key.constData(), bits);
        QFAIL("the key size was accepted");
    } catch (const ECipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid key size"));
    }
    // A refused size must also leave the object unkeyed, not half set up.
    QVERIFY(!bf.Initialized());
}

void TestBlowfish::unkeyedCipherRefusesWork_data() {
    QTest::addColumn<int>("operation");
    // The position of a name is the case number in the switch of the test, so names and cases must
    // be kept in the same order.
    const char* names[] = {"EncryptBlock",  "DecryptBlock",  "EncryptCbc",      "DecryptCbc",
                           "EncryptBuffer", "DecryptBuffer", "EncryptCbc empty"};
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TestBlowfish::unkeyedCipherRefusesWork() {
    QFETCH(int, operation);
    TBlowfish bf;
    char in[16] = {}, out[16];
    try {
        switch (operation) {
        case 0:
            bf.EncryptBlock(in, out);
            break;
        case 1:
            bf.DecryptBlock(in, out);
            break;
        case 2:
            bf.EncryptCbc(in, out, 16);
            break;
        case 3:
            bf.DecryptCbc(in, out, 16);
            break;
        case 4:
            bf.EncryptBuffer(in, out, 16);
            break;
        case 5:
            bf.DecryptBuffer(in, out, 16);
            break;
        case 6:
            // With no bytes to encrypt the call could return early, but the missing key has to be
            // reported all the same.
            bf.EncryptCbc(in, out, 0);
            break;
        }
        QFAIL("an unkeyed cipher did the work");
    } catch (const EBlockCipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cipher not initialized"));
    }
}

void TestBlowfish::wipeUnkeysAndRekeyingReplacesTheKey() {
    TBlowfish bf, reference;
    bf.InitFromPassphrase<TSha1>("first");
    bf.Wipe();
    QVERIFY(!bf.Initialized());
    char block[8] = {};
    QVERIFY_THROWS_EXCEPTION(EBlockCipherError, bf.EncryptBlock(block, block));

    // Keying again, with or without a wipe in between, leaves nothing of the earlier key.
    bf.InitFromPassphrase<TSha1>("first");
    // This keying follows directly on the one before it, while the one above came after a wipe.
    // The comparison with a fresh object thus covers both ways of replacing a key.
    bf.InitFromPassphrase<TSha1>("second");
    reference.InitFromPassphrase<TSha1>("second");
    QCOMPARE(Encrypted(bf, ZeroBlock), Encrypted(reference, ZeroBlock));
    // Ten bytes are one whole block and a tail of two. They also depend on the chain value, which
    // the single block above does not test.
    QCOMPARE(EncryptCbc(bf, "0123456789"), EncryptCbc(reference, "0123456789"));
}

// Runs the slots without creating an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestBlowfish)
#include "tst_blowfish.moc"
