/*
 * Seals and opens format-2 containers in two ways, once through the program's writer and readers
 * and once through helpers that call libsodium directly, and compares the results. The helpers
 * carry their own copy of the byte layout, so a mistake shared by the program's writer and reader
 * still shows up. Tests that take a container apart write it to a temporary directory, alter bytes
 * or the binding, and read it again through DecryptAnyFileTo. Refusals are checked by their
 * message and, in several tests, by an output file that keeps its old content. A change to
 * offsets, chunk size or associated data has to be made in the helpers and in the literal offsets
 * of the tests as well.
 */
#include "TestFiles.h"
#include "crypto/CipherErrors.h"
#include "crypto/Container.h"
#include "crypto/TFormat2Reader.h"
#include "crypto/TFormat2Writer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sodium.h>

// Lets a binding be a column of a test table and come back through QFETCH.
Q_DECLARE_METATYPE(TContainerBinding)

// Format-2 containers: the layout against libsodium's own calls both ways, every kind of damage,
// and how readers tell the formats apart.
class TestContainer2 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so files of one
    // row cannot reach the next.
    void init();
    void libsodiumOpensOurContainer_data();
    void libsodiumOpensOurContainer();
    void weOpenLibsodiumsContainer_data();
    void weOpenLibsodiumsContainer();
    void readerTakesPiecesOfAnySize_data();
    void readerTakesPiecesOfAnySize();
    void equalFilesGiveOtherContainers();
    void bindingRefusesWhatItWasNotSealedFor_data();
    void bindingRefusesWhatItWasNotSealedFor();
    void keyDerivationLimits_data();
    void keyDerivationLimits();
    void damageIsRefusedAndWritesNothing_data();
    void damageIsRefusedAndWritesNothing();
    void formatOneIsToldApart_data();
    void formatOneIsToldApart();

private:
    // Only joins the name to the current directory; the file need not exist. Valid once init() has
    // set FDir.
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // Owns the directory of the current row. Assigning the next one deletes the old one with its
    // files.
    std::unique_ptr<QTemporaryDir> FDir;
};

namespace {

// The phrase is case-sensitive: the damage test uses a shortened one with a capital C as the wrong
// one.
const QByteArray Phrase = "correct horse battery staple";
// Cheap limits keep the tests quick; the layout does not depend on them.
const TKeyDerivation Quick{1, 8 * 1024};
// Fixed, so that the tests can find it again at bytes 18 to 33 of a container and derive the same
// key twice.
const QByteArray Salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// Size of a full chunk in the container: 65536 plain bytes plus the 17 that secretstream adds to
// each message. Chunk n starts at 58 + n * 65553, so the second one starts at 65611.
constexpr qsizetype Sealed = 65536 + 17;

// Each call gives the same salt and limits, so containers made with the same phrase share one key
// and differ through their stream headers.
TFormat2Keying Keying(const QByteArray& phrase = Phrase) {
    return {phrase, Salt, Quick};
}

// Derives the stream key as a reader has to, from the phrase and the salt and limits found in the
// header. A change in one of these gives another key, which shows only when the first chunk fails
// to authenticate.
std::array<uchar, 32> DirectKey(const QByteArray& phrase, const QByteArray& salt, quint32 ops,
                                quint32 memKiB) {
    std::array<uchar, 32> key{};
    // The memory limit is in KiB in the header but in bytes for libsodium. The cast comes before
    // the multiplication, since a 32-bit product would wrap from 4194304 KiB on.
    if (crypto_pwhash(key.data(), key.size(), phrase.constData(), phrase.size(),
                      reinterpret_cast<const uchar*>(salt.constData()), ops, size_t(memKiB) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        qFatal("crypto_pwhash failed");
    return key;
}

// The associated data of a version-3 container as the README gives it, built without the program.
QByteArray Bound(const QByteArray& utf8Name, quint32 index = 0, quint32 count = 0,
                 const QByteArray& id = {}) {
    // Reused for the three figures; each is copied into data before the next one overwrites it.
    uchar number[4];
    // The length counts UTF-8 bytes, not characters: Name has 17 characters but 18 bytes, so its
    // prefix is 00 00 00 12. With index, count and a 16-byte id its associated data comes to 4 +
    // 18 + 4 + 4 + 16 = 46 bytes.
    qToBigEndian<quint32>(quint32(utf8Name.size()), number);
    QByteArray data(reinterpret_cast<const char*>(number), 4);
    data += utf8Name;
    qToBigEndian<quint32>(index, number);
    data += QByteArray(reinterpret_cast<const char*>(number), 4);
    qToBigEndian<quint32>(count, number);
    data += QByteArray(reinterpret_cast<const char*>(number), 4);
    // A file outside a set has index 0, count 0 and no id, yet both figures are still written: for
    // "a.txt" that makes 4 + 5 + 8 = 17 bytes.
    return data + id;
}

// The umlaut makes byte and character counts differ and gives the name a second Unicode form,
// which the binding test uses.
const QString Name = QStringLiteral("Steuer 2026 \u00e4.pdf");
const QByteArray SetId = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

// Opens a version-3 container bound to ad with nothing but libsodium and the documented offsets;
// empty on failure.
std::optional<QByteArray> DirectOpen(const QByteArray& container, const QByteArray& phrase,
                                     const QByteArray& ad) {
    // The size check comes first because the lines below read at fixed offsets: tag 0 to 7,
    // version 8, header length 9, passes 10, memory 14, salt 18 to 33, stream header 34 to 57.
    if (container.size() < 58 || container.left(8) != QByteArray::fromHex("895342580d0a1a0a") ||
        container[8] != 3 || container[9] != 58)
        return std::nullopt;
    const uchar* h = reinterpret_cast<const uchar*>(container.constData());
    const auto key = DirectKey(phrase, container.mid(18, 16), qFromBigEndian<quint32>(h + 10),
                               qFromBigEndian<quint32>(h + 14));
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, h + 34, key.data()) != 0)
        return std::nullopt;
    QByteArray plain;
    // Chunks have to be pulled in order, as each pull moves the state on. Only the last may be
    // shorter than Sealed, so its length is whatever remains.
    for (qsizetype at = 58; at < container.size(); at += Sealed) {
        const qsizetype length = std::min(Sealed, container.size() - at);
        QByteArray chunk(length, Qt::Uninitialized);
        unsigned long long got = 0;
        uchar tag = 0xff;
        // The same associated data goes with each chunk, so a wrong binding already fails at the
        // first one.
        if (crypto_secretstream_xchacha20poly1305_pull(
                &state, reinterpret_cast<uchar*>(chunk.data()), &got, &tag, h + at, length,
                reinterpret_cast<const uchar*>(ad.constData()), size_t(ad.size())) != 0)
            return std::nullopt;
        // The buffer is as long as the sealed chunk; got is the plain length, 17 less.
        plain += chunk.left(qsizetype(got));
        const bool last = at + length == container.size();
        // Checks both directions: a final tag before the end means that bytes follow the stream,
        // and an end without one means that chunks were cut off.
        if ((tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) != last)
            return std::nullopt;
    }
    return plain;
}

// Seals a container with nothing but libsodium: version 2 without associated data (as written
// before names were bound), version 3 with ad.
QByteArray DirectSeal(const QByteArray& plain, const QByteArray& phrase, char version = 2,
                      const QByteArray& ad = {}) {
    // The tag, then version 2 and header length 0x3a, which is 58. The version byte is overwritten
    // on the next line.
    QByteArray header = QByteArray::fromHex("895342580d0a1a0a023a");
    header[8] = version;
    uchar limits[8];
    qToBigEndian<quint32>(Quick.OpsLimit, limits);
    qToBigEndian<quint32>(Quick.MemLimitKiB, limits + 4);
    header += QByteArray(reinterpret_cast<const char*>(limits), 8) + Salt;
    const auto key = DirectKey(phrase, Salt, Quick.OpsLimit, Quick.MemLimitKiB);
    crypto_secretstream_xchacha20poly1305_state state;
    uchar streamHeader[24];
    // Fills streamHeader with fresh random bytes, so two calls with equal arguments give different
    // containers.
    crypto_secretstream_xchacha20poly1305_init_push(&state, streamHeader, key.data());
    QByteArray out = header + QByteArray(reinterpret_cast<const char*>(streamHeader), 24);
    // The loop has no condition because a final chunk is due even when no bytes are left. For
    // 65536 bytes the first piece is full and the second empty, which gives 58 + 65553 + 17 bytes;
    // an empty file gives 58 + 17 = 75.
    for (qsizetype at = 0;; at += 65536) {
        const QByteArray piece = plain.mid(at, 65536);
        const bool last = piece.size() < 65536;
        QByteArray sealed(piece.size() + 17, Qt::Uninitialized);
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<uchar*>(sealed.data()), nullptr,
            reinterpret_cast<const uchar*>(piece.constData()), piece.size(),
            reinterpret_cast<const uchar*>(ad.constData()), size_t(ad.size()),
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                 : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        out += sealed;
        if (last)
            return out;
    }
}

// Files of a directory besides those named: leftovers of a failed write.
QStringList Others(const QString& dir, const QStringList& expected) {
    // Hidden files are included because a temporary file may have a name that starts with a dot.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

} // namespace

void TestContainer2::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestContainer2::libsodiumOpensOurContainer_data() {
    QTest::addColumn<qsizetype>("size");
    // Around the chunk size: the final chunk is empty when the file fills its last chunk.
    for (const qsizetype size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 100})
        QTest::addRow("%lld bytes", qlonglong(size)) << size;
}

void TestContainer2::libsodiumOpensOurContainer() {
    QFETCH(qsizetype, size);
    const QString plain = WriteTestFile(FDir->path(), QStringLiteral("plain"), size, 7);
    // Returns the number of plain bytes read, not the size of the container.
    QCOMPARE(EncryptFileToFormat2(plain, Path("c.crp"), Keying(), {Name, SetId, 2, 7}), qint64(size));
    const QByteArray container = ReadAll(Path("c.crp"));
    QCOMPARE(qint64(container.size()), ContainerFormat2::ContainerSize(size));
    // The writer has to put the salt it was given into the header, since the key was derived with
    // it.
    QCOMPARE(container.mid(18, 16), Salt);
    const auto opened = DirectOpen(container, Phrase, Bound(Name.toUtf8(), 2, 7, SetId));
    QVERIFY(opened);
    QCOMPARE(*opened, ReadAll(plain));
    // Only the index differs, 3 for 2. This proves that the figures really are authenticated and
    // that the success above did not come from ignored associated data.
    QVERIFY(!DirectOpen(container, Phrase, Bound(Name.toUtf8(), 3, 7, SetId)));
}

void TestContainer2::weOpenLibsodiumsContainer_data() {
    libsodiumOpensOurContainer_data();
}

void TestContainer2::weOpenLibsodiumsContainer() {
    QFETCH(qsizetype, size);
    const QByteArray plain = TestBytes(size, 11);
    // Version 2 binds nothing: it is read whatever name it is read for.
    WriteAll(Path("c.crp"), DirectSeal(plain, Phrase));
    // The 2 returned is the format, not the version byte: the version-3 container below gives 2 as
    // well.
    QCOMPARE(DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, true, {Name}}), 2);
    QCOMPARE(ReadAll(Path("out")), plain);
    WriteAll(Path("c.crp"), DirectSeal(plain, Phrase, 3, Bound("a.txt")));
    QCOMPARE(DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, true, {QStringLiteral("a.txt")}}), 2);
    QCOMPARE(ReadAll(Path("out")), plain);
}

// What the server could swap: another file, another chunk of the set, a chunk of another set.
void TestContainer2::bindingRefusesWhatItWasNotSealedFor_data() {
    QTest::addColumn<TContainerBinding>("readAs");
    QTest::addColumn<bool>("read");
    const QString other = QStringLiteral("Steuer 2026 \u00e4.pdg");
    // clang-format off
    QTest::newRow("the same")             << TContainerBinding{Name, SetId, 2, 7} << true;
    QTest::newRow("another name")         << TContainerBinding{other, SetId, 2, 7} << false;
    // The decomposed form spells the umlaut as 61 cc 88 instead of c3 a4. Names are compared by
    // their bytes, so a caller has to pass the name exactly as it was sealed.
    QTest::newRow("the name's NFD form")  << TContainerBinding{Name.normalized(QString::NormalizationForm_D), SetId, 2, 7} << false;
    QTest::newRow("another index")        << TContainerBinding{Name, SetId, 3, 7} << false;
    QTest::newRow("another count")        << TContainerBinding{Name, SetId, 2, 8} << false;
    QTest::newRow("another set")          << TContainerBinding{Name, QByteArray(16, 'x'), 2, 7} << false;
    // Leaves out the set, so index and count become 0 and the id is empty.
    QTest::newRow("as a whole file")      << TContainerBinding{Name} << false;
    QTest::newRow("no binding")           << TContainerBinding{} << false;
    // The length prefix keeps name and figures apart.
    QTest::newRow("figures moved into the name") << TContainerBinding{Name + QChar(0), SetId, 2, 7} << false;
    // clang-format on
}

void TestContainer2::bindingRefusesWhatItWasNotSealedFor() {
    QFETCH(TContainerBinding, readAs);
    QFETCH(bool, read);
    const QString plain = WriteTestFile(FDir->path(), QStringLiteral("plain"), 65536 + 10, 4);
    EncryptFileToFormat2(plain, Path("c.crp"), Keying(), {Name, SetId, 2, 7});
    // Existing content shows whether a refused read touched the output; a file that was absent
    // could not tell a truncated one from one left alone.
    WriteAll(Path("out"), "old");
    if (read) {
        QCOMPARE(DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, true, readAs}), 2);
        QCOMPARE(ReadAll(Path("out")), ReadAll(plain));
        return;
    }
    try {
        // Phrase and container are right here, so the binding alone causes the refusal. The catch
        // takes EContainerError only, and another exception fails the test.
        DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, true, readAs});
        QFAIL("a container was read for what it was not sealed for");
    } catch (const EContainerError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(u"not the file stored under this name"),
                 error.what());
    }
    QCOMPARE(ReadAll(Path("out")), QByteArray("old"));
}

// Readers take at most 8 passes and 256 MiB (the header is not authenticated), and refuse more
// with their own message before deriving anything.
void TestContainer2::keyDerivationLimits_data() {
    QTest::addColumn<quint32>("ops");
    QTest::addColumn<quint32>("memKiB");
    QTest::addColumn<bool>("acceptable");
    // clang-format off
    QTest::newRow("the writers' default") << 3u << 128u * 1024 << true;
    QTest::newRow("the most")             << 8u << 256u * 1024 << true;
    QTest::newRow("the least")            << 1u << 8u << true;
    QTest::newRow("one pass more")        << 9u << 8u << false;
    QTest::newRow("one KiB more")         << 1u << 256u * 1024 + 1 << false;
    // The header counts KiB, so this is 1073741824. The next row is the mistake of writing bytes:
    // 268435456 read as KiB would ask for 256 GiB.
    QTest::newRow("1 TiB in KiB")         << 1u << 1024u * 1024 * 1024 << false;
    QTest::newRow("256 MiB in bytes")     << 1u << 256u * 1024 * 1024 << false;
    QTest::newRow("no pass")              << 0u << 8u << false;
    QTest::newRow("under the least memory") << 1u << 7u << false;
    // clang-format on
}

void TestContainer2::keyDerivationLimits() {
    QFETCH(quint32, ops);
    QFETCH(quint32, memKiB);
    QFETCH(bool, acceptable);
    QCOMPARE((TKeyDerivation{ops, memKiB}.Acceptable()), acceptable);
    // Accepted limits are only checked by the predicate, which spares the tests a derivation with
    // 256 MiB.
    if (acceptable)
        return;
    // Sealed with the Quick limits and patched afterwards, because libsodium itself could refuse
    // the limits under test or take far too long over them.
    QByteArray container = DirectSeal(QByteArray(10, 'x'), Phrase, 3);
    uchar limits[8];
    qToBigEndian<quint32>(ops, limits);
    qToBigEndian<quint32>(memKiB, limits + 4);
    // Replaces eight bytes by eight, so the salt and all that follows keep their offsets.
    container.replace(10, 8, QByteArray(reinterpret_cast<const char*>(limits), 8));
    WriteAll(Path("c.crp"), container);
    try {
        DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, true});
        QFAIL("limits outside the accepted ones were read");
    } catch (const EContainerError& error) {
        const QString message = QString::fromUtf8(error.what());
        // The message has to be the one about limits. The patched header no longer fits the key,
        // so a reader that derived first would fail too, but with another message.
        QVERIFY2(message.contains(u"outside what this program accepts (1 to 8 passes, 8 to 262144 KiB)"),
                 qPrintable(message));
        QCOMPARE(error.Kind(), TErrorKind::ekFormat);
    }
}

void TestContainer2::readerTakesPiecesOfAnySize_data() {
    QTest::addColumn<qsizetype>("piece");
    // 58 ends a piece exactly at the end of the header and 7 splits the header. 65553 is as long
    // as a full chunk but shifted by the header, so chunks straddle pieces, and 100000 can hold
    // the end of one chunk and the start of the next.
    for (const qsizetype piece : {1, 7, 58, 65553, 100000})
        QTest::addRow("%lld", qlonglong(piece)) << piece;
}

void TestContainer2::readerTakesPiecesOfAnySize() {
    QFETCH(qsizetype, piece);
    const QByteArray plain = TestBytes(2 * 65536 + 5, 3);
    const QByteArray container = DirectSeal(plain, Phrase);
    QByteArray out;
    // The reader hands out plain text through this callback in portions of its own choosing, so
    // the test joins them before comparing.
    TFormat2Reader reader(Phrase, {}, [&out](const char* data, qsizetype size) { out.append(data, size); });
    for (qsizetype at = 0; at < container.size(); at += piece)
        reader.Feed(container.constData() + at, std::min(piece, container.size() - at));
    // Has to follow the last Feed, as only here can the reader know that no more bytes come.
    reader.Finish();
    QCOMPARE(out, plain);
    QCOMPARE(reader.PlainBytes(), qint64(plain.size()));
}

// The key is the same for both files, so the difference has to come from the random stream header
// at byte 34, which changes the ciphertext after it too.
void TestContainer2::equalFilesGiveOtherContainers() {
    const QString plain = WriteTestFile(FDir->path(), QStringLiteral("plain"), 1000);
    EncryptFileToFormat2(plain, Path("a.crp"), Keying(), {});
    EncryptFileToFormat2(plain, Path("b.crp"), Keying(), {});
    const QByteArray a = ReadAll(Path("a.crp")), b = ReadAll(Path("b.crp"));
    QCOMPARE(a.left(34), b.left(34)); // same account, same salt and limits
    QVERIFY(a.mid(34) != b.mid(34));
}

// Byte, Version4 and Truncate use the "at" column; the others ignore it. None leaves the container
// whole, for the row with the wrong phrase.
enum class EDamage { None, Byte, Version4, Truncate, DropLastChunk, SwapChunks, Append };

void TestContainer2::damageIsRefusedAndWritesNothing_data() {
    QTest::addColumn<EDamage>("damage");
    QTest::addColumn<qsizetype>("at"); // a byte's offset; negative from the end
    QTest::addColumn<QByteArray>("phrase");
    QTest::addColumn<bool>("onlyFormat2");
    QTest::addColumn<QString>("ending"); // of the message; empty: the usual one
    const qsizetype secondChunk = 58 + Sealed;
    // Format 2 has to be demanded here: without its whole tag the container would count as format
    // 1, which has no tag to check.
    QTest::newRow("tag byte, format 2 expected")
        << EDamage::Byte << qsizetype(3) << Phrase << true << QString();
    // Flipping the lowest bit turns version 3 into 2, a version that is read. It is then opened
    // without associated data, and the first chunk fails.
    QTest::newRow("version") << EDamage::Byte << qsizetype(8) << Phrase << false << QString();
    QTest::newRow("version 4")
        << EDamage::Version4 << qsizetype(8) << Phrase << false
        << QStringLiteral("of container version 4, which this program does not read (it reads 2 and 3)");
    QTest::newRow("header length") << EDamage::Byte << qsizetype(9) << Phrase << false
                                   << QStringLiteral(
                                          "damaged: its header claims 59 bytes where version 3 has 58");
    // Byte 13 is the low byte of the passes, so 1 becomes 0 and the limits are refused before any
    // derivation.
    QTest::newRow("operations limit") << EDamage::Byte << qsizetype(13) << Phrase << false
                                      << QStringLiteral("(1 to 8 passes, 8 to 262144 KiB)");
    // Byte 17 is the low byte of the memory limit: 8192 becomes 8193 KiB, which is still accepted
    // but derives another key. Hence the usual message and not the one about limits.
    QTest::newRow("memory limit") << EDamage::Byte << qsizetype(17) << Phrase << false << QString();
    QTest::newRow("salt") << EDamage::Byte << qsizetype(20) << Phrase << false << QString();
    QTest::newRow("stream header") << EDamage::Byte << qsizetype(40) << Phrase << false << QString();
    QTest::newRow("first chunk") << EDamage::Byte << qsizetype(58 + 1000) << Phrase << false << QString();
    QTest::newRow("second chunk") << EDamage::Byte << secondChunk + 5 << Phrase << false << QString();
    QTest::newRow("last tag") << EDamage::Byte << qsizetype(-1) << Phrase << false << QString();
    QTest::newRow("cut in the last chunk")
        << EDamage::Truncate << qsizetype(-5) << Phrase << false << QString();
    QTest::newRow("cut in the header") << EDamage::Truncate << qsizetype(30) << Phrase << false << QString();
    QTest::newRow("final chunk missing")
        << EDamage::DropLastChunk << qsizetype(0) << Phrase << false << QString();
    QTest::newRow("chunks swapped") << EDamage::SwapChunks << qsizetype(0) << Phrase << false << QString();
    QTest::newRow("bytes after the final chunk")
        << EDamage::Append << qsizetype(0) << Phrase << false << QString();
    QTest::newRow("wrong pass phrase")
        << EDamage::None << qsizetype(0) << QByteArray("Correct horse") << false << QString();
}

void TestContainer2::damageIsRefusedAndWritesNothing() {
    QFETCH(EDamage, damage);
    QFETCH(qsizetype, at);
    QFETCH(QByteArray, phrase);
    QFETCH(bool, onlyFormat2);
    QFETCH(QString, ending);
    const QString plain = WriteTestFile(FDir->path(), QStringLiteral("plain"), 2 * 65536 + 300, 5);
    // Three chunks: two full ones and a final one of 317 bytes, 131481 bytes in all with the
    // header. The swap needs two chunks of equal length, and dropping the last has to leave whole
    // ones.
    EncryptFileToFormat2(plain, Path("c.crp"), Keying(), {QStringLiteral("c")});
    QByteArray c = ReadAll(Path("c.crp"));
    const qsizetype offset = at < 0 ? c.size() + at : at;
    switch (damage) {
    case EDamage::None:
        break;
    case EDamage::Byte:
        // Flipping a bit changes the byte whatever its value, which writing a fixed value would
        // not.
        c[offset] = char(c[offset] ^ 0x01);
        break;
    case EDamage::Version4:
        c[offset] = 4;
        break;
    case EDamage::Truncate:
        c.truncate(offset);
        break;
    case EDamage::DropLastChunk:
        // Cuts exactly at a chunk boundary, so both chunks left still authenticate and only the
        // missing final tag gives the loss away.
        c.truncate(58 + 2 * Sealed);
        break;
    case EDamage::SwapChunks:
        // Both chunks are unchanged and of equal length; they fail because secretstream ties each
        // message to its place in the stream.
        c = c.left(58) + c.mid(58 + Sealed, Sealed) + c.mid(58, Sealed) + c.mid(58 + 2 * Sealed);
        break;
    case EDamage::Append:
        c += QByteArray(17, 'x');
        break;
    }
    WriteAll(Path("c.crp"), c);
    WriteAll(Path("out"), "old");
    try {
        // The name is the one it was sealed for, so the refusal comes from the damage or the
        // phrase and not from the binding.
        DecryptAnyFileTo(Path("c.crp"), Path("out"), {phrase, onlyFormat2, {QStringLiteral("c")}});
        QFAIL("the damaged container was read");
    } catch (const EContainerError& error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.contains(u"c.crp"), qPrintable(message));
        // With format 2 demanded, the test asks only that the message names the file, not how it
        // ends.
        if (!onlyFormat2) {
            QVERIFY2(message.endsWith(ending.isEmpty()
                                          ? QStringLiteral("damaged or encrypted with another pass phrase")
                                          : ending),
                     qPrintable(message));
            // A damaged container is data that breaks its format, not a file that cannot be read.
            QCOMPARE(error.Kind(), TErrorKind::ekFormat);
        }
    }
    QCOMPARE(ReadAll(Path("out")), QByteArray("old"));
    // A temporary file left behind by the refused read would be listed here.
    QCOMPARE(Others(FDir->path(), {"plain", "c.crp", "out"}), QStringList());
}

// A format-1 container is bytes that look random; only the whole tag makes a container format 2.
// The containers here are made to start as given by decrypting the wanted bytes with format 1.
void TestContainer2::formatOneIsToldApart_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("read");
    const QByteArray tag = QByteArray::fromHex("895342580d0a1a0a");
    QTest::newRow("random") << QByteArray() << true;
    QTest::newRow("all of the tag but its last byte") << tag.left(7) << true;
    QTest::newRow("the tag with another last byte") << tag.left(7) + '\x0b' << true;
    QTest::newRow("shorter than the tag, its beginning") << tag.left(5) << true;
    // Readers cannot know; the tag wins, and the container is refused rather than misread.
    QTest::newRow("the tag itself") << tag + QByteArray("\x03\x3a") << false;
}

void TestContainer2::formatOneIsToldApart() {
    QFETCH(QByteArray, start);
    QFETCH(bool, read);
    // The other starts are filled up to 2000 bytes. The 5-byte one stays as it is, to give a file
    // that ends inside the tag.
    const QByteArray container =
        start.size() == 5 ? start : start + TestBytes(2000 - start.size(), 9); // a 5-byte container whole
    WriteAll(Path("wanted.crp"), container);
    DecryptFileTo(Path("wanted.crp"), Path("plain"), Phrase);
    EncryptFileTo(Path("plain"), Path("c.crp"), Phrase);
    // Guards the detour itself: it works only if format 1 takes any bytes and gives the same
    // container for the same input and phrase. Otherwise the start would not be the wanted one.
    QCOMPARE(ReadAll(Path("c.crp")), container);
    if (read) {
        // With false the reader chooses the format itself, and the 1 returned says which one it
        // took.
        QCOMPARE(DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, false}), 1);
        QCOMPARE(ReadAll(Path("out")), ReadAll(Path("plain")));
    } else {
        QVERIFY_THROWS_EXCEPTION(EContainerError,
                                 DecryptAnyFileTo(Path("c.crp"), Path("out"), {Phrase, false}));
        // There was no output file before, so the refusal must not have created one.
        QVERIFY(!QFile::exists(Path("out")));
    }
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below. Qt Test finds the private slots through it.
QTEST_GUILESS_MAIN(TestContainer2)
#include "tst_container2.moc"
