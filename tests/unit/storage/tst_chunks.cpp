// The pieces of chunked storage that need no server: the limit in use, the chunk field, the split
// of a file and the grouping of a listing into sets.
#include "ImapTree.h"
#include "crypto/Container.h"
#include "storage/EStorageError.h"
#include "storage/TChunkPlan.h"
#include "storage/TChunkSets.h"
#include "storage/TMessageLimit.h"
#include "storage/mime/HeaderFields.h"
#include "storage/mime/TChunkHeader.h"

#include <QTest>

namespace {

using TSource = TMessageLimit::TSource;

// A listed chunk: its message's header with the chunk field, and a two-part structure naming it.
std::shared_ptr<TFileInfo> Chunk(const QString& file, int index, int count, qint64 size, qint64 whole,
                                 char id = 'a', quint32 uid = 0) {
    TChunkHeader header;
    header.Id = QByteArray(TChunkHeader::IdBytes, id);
    header.Index = index;
    header.Count = count;
    header.WholeSize = whole;
    // Only the last chunk carries the digest of the whole file, so a set takes its Sha256 from
    // there.
    if (index == count)
        header.Sha256 = QByteArray(32, 's');
    // The name follows the field: chunk 2 of 3 of big.iso is called big.iso.chunk-002-of-003.
    // Grouping compares the two, so they must agree.
    const QByteArray name = TChunkHeader::ChunkName(file, index, count).toUtf8();
    // The subject holds the size of this chunk, while the chunk field holds the size of the whole
    // file. The closing empty line ends the header block.
    const QByteArray head =
        "Subject: STOWBOX:" + name + ":," + QByteArray::number(size) + "\r\n" + header.FieldLines() + "\r\n";
    // Written as an IMAP server reports a message's structure: a text part, then the attachment,
    // whose name is the chunk's with .crp added.
    const QByteArray structure =
        "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)(\"application\" \"octet-stream\" "
        "(\"name\" \"" +
        name +
        ".crp\") NIL NIL \"base64\" 4 NIL NIL NIL NIL) \"mixed\" "
        "(\"boundary\" \"b\") NIL NIL NIL)";
    // A uid of 0 means "use the index", so by default chunk 2 has UID 2 and a test can tell the
    // chunks of one set apart. Sets that share a listing need explicit UIDs.
    const TFileInfos infos =
        MakeFileInfos("_SB", 1, uid ? uid : quint32(index), 9, head, ImapTree(structure));
    // value(0) gives a null pointer when nothing was recognised, where indexing an empty list
    // would be out of range.
    return infos.value(0);
}

// The counterpart of Chunk() without a chunk field, which grouping must pass through untouched.
std::shared_ptr<TFileInfo> Plain(const QString& name, qint64 size) {
    const QByteArray head =
        "Subject: STOWBOX:" + name.toUtf8() + ":," + QByteArray::number(size) + "\r\n\r\n";
    const QByteArray structure =
        "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)(\"application\" \"octet-stream\" "
        "(\"name\" \"" +
        name.toUtf8() +
        ".crp\") NIL NIL \"base64\" 4 NIL NIL NIL NIL) \"mixed\" "
        "(\"boundary\" \"b\") NIL NIL NIL)";
    return MakeFileInfos("_SB", 1, 77, 9, head, ImapTree(structure)).value(0);
}

// A message of 1000 bytes of overhead plus its plain bytes; a chunk's field adds 100, the last
// chunk's 200 (its digest), and a count of 10 or more one byte per digit more.
qint64 ModelSize(qint64 bytes, int index, int count) {
    // A count of 0 stands for a file sent in one message, which has no chunk field to pay for.
    if (count == 0)
        return 1000 + bytes;
    // Chunk 3 of 3 with 799 bytes comes to 1000 + 799 + 200 + 1 = 2000, while chunk 1 of 3 with as
    // many bytes comes to 1900. The last chunk is therefore the one that bounds the chunk size.
    return 1000 + bytes + (index == count ? 200 : 100) + QByteArray::number(count).size();
}

} // namespace

class TestChunks : public QObject {
    Q_OBJECT

private slots:
    void effectiveLimit_data() {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<qint64>("smtpSize");
        QTest::addColumn<qint64>("appendLimit"); // -1: not appending
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("source");
        // Taken off the server's SIZE only; the user's setting and APPENDLIMIT are used as they
        // are.
        const qint64 reserve = TMessageLimit::SmtpHeadroom;
        QTest::newRow("nothing anywhere")
            << qint64(0) << qint64(0) << qint64(-1) << qint64(0) << int(TSource::lsNone);
        QTest::newRow("server's SIZE")
            << qint64(0) << qint64(35882577) << qint64(-1) << 35882577 - reserve << int(TSource::lsSmtpSize);
        QTest::newRow("setting below SIZE") << qint64(1000000) << qint64(35882577) << qint64(-1)
                                            << qint64(1000000) << int(TSource::lsSetting);
        // The comparison is made after the reserve is taken off, and the smaller value wins
        // whichever source it came from.
        QTest::newRow("SIZE below setting") << qint64(50000000) << qint64(35882577) << qint64(-1)
                                            << 35882577 - reserve << int(TSource::lsSmtpSize);
        QTest::newRow("APPENDLIMIT smallest") << qint64(0) << qint64(35882577) << qint64(2000000)
                                              << qint64(2000000) << int(TSource::lsAppendLimit);
        // A limit of 0 means no limit in all three sources, so it must not win as the smallest
        // number.
        QTest::newRow("APPENDLIMIT 0 is none")
            << qint64(0) << qint64(0) << qint64(0) << qint64(0) << int(TSource::lsNone);
        // Taking the reserve from 100 would go below zero. The result stops at 1 and not at 0,
        // because 0 would read as "no limit" and turn the tightest server into an open one.
        QTest::newRow("SIZE smaller than the reserve")
            << qint64(0) << qint64(100) << qint64(-1) << qint64(1) << int(TSource::lsSmtpSize);
    }
    void effectiveLimit() {
        QFETCH(qint64, setting);
        QFETCH(qint64, smtpSize);
        QFETCH(qint64, appendLimit);
        QFETCH(qint64, bytes);
        QFETCH(int, source);
        // The table writes -1 for "not appending" because a column can't leave a value out; here
        // it becomes nullopt, which is distinct from an announced 0.
        const TMessageLimit limit = TMessageLimit::Effective(
            setting, smtpSize, appendLimit < 0 ? std::nullopt : std::optional<qint64>(appendLimit));
        QCOMPARE(limit.Bytes, bytes);
        QCOMPARE(int(limit.Source), source);
        // The description says "none" exactly when there is no limit, so both must change
        // together.
        QCOMPARE(limit.Describe() == u"none", bytes == 0);
    }

    void smtpSize_data() {
        QTest::addColumn<QByteArrayList>("extensions");
        QTest::addColumn<qint64>("size");
        QTest::newRow("none") << QByteArrayList{"PIPELINING", "8BITMIME"} << qint64(0);
        QTest::newRow("default provider")
            << QByteArrayList{"PIPELINING", "SIZE 35882577", "AUTH LOGIN"} << qint64(35882577);
        // SMTP keywords are case-insensitive, so a lower-case announcement counts too.
        QTest::newRow("lower case") << QByteArrayList{"size 1048576"} << qint64(1048576);
        QTest::newRow("no number") << QByteArrayList{"SIZE"} << qint64(0);
        // In the SIZE extension 0 means that the server has no fixed maximum, which is the same
        // result as not announcing one.
        QTest::newRow("zero: no fixed limit") << QByteArrayList{"SIZE 0"} << qint64(0);
        QTest::newRow("garbage") << QByteArrayList{"SIZE lots"} << qint64(0);
        // The keyword has to match as a whole word; a prefix test would read 5 from this line.
        QTest::newRow("SIZE-like keyword") << QByteArrayList{"SIZEX 5"} << qint64(0);
    }
    void smtpSize() {
        QFETCH(QByteArrayList, extensions);
        QFETCH(qint64, size);
        QCOMPARE(TMessageLimit::SmtpSize(extensions), size);
    }

    // The field as written, unfolded by a reader, comes back the same; short lines.
    void headerRoundTrip() {
        TChunkHeader header;
        header.Id = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // Index equals count, which makes this the last chunk, the one that carries a digest.
        header.Index = 120;
        header.Count = 120;
        // 5 GiB, more than 32 bits can hold, so a size squeezed through a 32-bit integer on the
        // way out or back would show.
        header.WholeSize = 5368709120;
        header.Sha256 = QByteArray(32, '\xab');
        const QByteArray lines = header.FieldLines();
        // Compared byte for byte, because stored messages depend on this form. The second and
        // third lines start with a space, which makes them continuations of the same header field.
        QCOMPARE(lines, QByteArray("X-Stowbox-Chunk: 120/120; size=5368709120;\r\n"
                                   " id=00112233445566778899aabbccddeeff;\r\n"
                                   " sha256=" +
                                   QByteArray(32, '\xab').toHex() + "\r\n"));
        // Splitting at the line feed leaves the carriage return on each line, so 79 here means 78
        // characters of text.
        for (const QByteArray& line : lines.split('\n'))
            QVERIFY(line.size() <= 79);
        // The added empty line ends the header block; the three folded lines must come back as a
        // single field.
        const QList<THeaderField> fields = ParseHeaderFields(lines + "\r\n");
        QCOMPARE(fields.size(), 1);
        const auto parsed = TChunkHeader::Parse(fields.first().value);
        QVERIFY(parsed);
        QCOMPARE(parsed->Id, header.Id);
        QCOMPARE(parsed->Index, 120);
        QCOMPARE(parsed->Count, 120);
        QCOMPARE(parsed->WholeSize, header.WholeSize);
        QCOMPARE(parsed->Sha256, header.Sha256);
        header.Index = 1;
        header.Sha256.clear();
        // Without a digest the parameter is left out altogether. An empty one would not do, as a
        // digest of the wrong length is refused when parsing.
        QVERIFY(!header.FieldLines().contains("sha256"));
    }

    void parseRefuses_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        // A valid id for the rows to share, so that each bad row fails for the one reason its name
        // gives.
        const QByteArray id = "id=00112233445566778899aabbccddeeff";
        QTest::newRow("good") << "1/2; size=10; " + id << true;
        // Unknown parameters are skipped, so a later writer can add one without making its chunks
        // unreadable here.
        QTest::newRow("unknown parameter skipped") << "1/2; size=10; " + id + "; future=yes" << true;
        // Chunks are numbered from 1 up to and including the count, so 0 and count + 1 are both
        // refused.
        QTest::newRow("index 0") << "0/2; size=10; " + id << false;
        QTest::newRow("index past count") << "3/2; size=10; " + id << false;
        QTest::newRow("no slash") << "1; size=10; " + id << false;
        QTest::newRow("no size") << "1/2; " + id << false;
        QTest::newRow("negative size") << "1/2; size=-1; " + id << false;
        // Four hex digits are 2 bytes, while an id must have its full length of 16.
        QTest::newRow("short id") << QByteArray("1/2; size=10; id=0011") << false;
        QTest::newRow("no id") << QByteArray("1/2; size=10") << false;
        // A digest may be missing, but one that is present must have all 32 bytes.
        QTest::newRow("short digest") << "2/2; size=10; " + id + "; sha256=abcd" << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void parseRefuses() {
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        QCOMPARE(TChunkHeader::Parse(value).has_value(), valid);
    }

    void chunkNames() {
        QCOMPARE(TChunkHeader::ChunkName(QStringLiteral("a.iso"), 2, 3),
                 QStringLiteral("a.iso.chunk-002-of-003"));
        // Numbers are padded to at least three digits, and to the width of the count when that is
        // longer: 7 of 1200 becomes 0007. The names of a set therefore sort in chunk order.
        QCOMPARE(TChunkHeader::ChunkName(QStringLiteral("a"), 7, 1200),
                 QStringLiteral("a.chunk-0007-of-1200"));
        QCOMPARE(TChunkHeader::FileNameOf(QStringLiteral("a.iso.chunk-002-of-003"), 2, 3),
                 QStringLiteral("a.iso"));
        // The name says chunk 2 but the caller says 1, so no file name is returned; an empty
        // result means that name and field disagree.
        QCOMPARE(TChunkHeader::FileNameOf(QStringLiteral("a.iso.chunk-002-of-003"), 1, 3), QString());
        // Nothing is left once the suffix is removed, and a file can't have an empty name.
        QCOMPARE(TChunkHeader::FileNameOf(QStringLiteral(".chunk-002-of-003"), 2, 3), QString());
    }

    // Model messages of 1000 bytes plus the file: a limit of 2000 fits 1000 bytes alone; chunks
    // hold 2000 - 1000 - 201 = 799 bytes (the last chunk's field decides), 798 from ten chunks.
    void plan_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("count"); // 0: one message
        QTest::addColumn<qint64>("chunk");
        QTest::newRow("no limit") << qint64(10000000) << qint64(0) << 0 << qint64(0);
        QTest::newRow("empty file") << qint64(0) << qint64(2000) << 0 << qint64(0);
        QTest::newRow("largest single") << qint64(1000) << qint64(2000) << 0 << qint64(0);
        // In one message this would be 1000 + 1001 = 2001, a byte over the limit, so the file is
        // split into 799 and 202 bytes.
        QTest::newRow("one byte more") << qint64(1001) << qint64(2000) << 2 << qint64(799);
        QTest::newRow("3 chunks exactly") << qint64(3 * 799) << qint64(2000) << 3 << qint64(799);
        // Three chunks hold 2397 bytes; the one byte left over needs a fourth.
        QTest::newRow("3 chunks and a byte") << qint64(3 * 799 + 1) << qint64(2000) << 4 << qint64(799);
        // Ten chunks and more write one more digit in the count, which leaves a byte less.
        QTest::newRow("ten chunks") << qint64(9 * 799 + 1) << qint64(2000) << 10 << qint64(798);
    }
    void plan() {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(int, count);
        QFETCH(qint64, chunk);
        // The plan learns message sizes only by calling ModelSize, so the test can check it with
        // plain arithmetic and builds no messages.
        const TChunkPlan plan = TChunkPlan::Make(size, limit, ContainerSizeLimit, ModelSize);
        QCOMPARE(plan.Count(), count);
        // In the ten-chunk row 7192 bytes don't fit nine chunks of 799, which hold 7191. With a
        // two-digit count the last chunk costs 1000 + 200 + 2, leaving 798 of the 2000.
        QCOMPARE(plan.ChunkBytes(), chunk);
        qint64 covered = 0;
        // Runs over Messages() and not Count(), since Count() is 0 for a file that goes in one
        // message. Indexes start at 1.
        for (int index = 1; index <= plan.Messages(); ++index) {
            // Each message must start where the one before ended, so there are neither gaps nor
            // overlaps.
            QCOMPARE(plan.Offset(index), covered);
            // Only an empty file may give a message without data.
            QVERIFY(plan.Length(index) > 0 || size == 0);
            // A limit of 0 means none, so there is nothing to compare with. Otherwise every
            // message, overhead included, has to fit.
            if (limit > 0)
                QVERIFY(ModelSize(plan.Length(index), plan.Chunked() ? index : 0, plan.Count()) <= limit);
            covered += plan.Length(index);
        }
        // For 2398 bytes the sum is 3 * 799 + 1: the pieces cover the file exactly.
        QCOMPARE(covered, size);
    }

    // Files of 4 GiB and more go in chunks below the container's limit even with no message limit.
    void containerLimitSplits_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("last"); // the last chunk's length
        // The largest piece that goes in one container: the limit itself is already too much.
        const qint64 most = ContainerSizeLimit - 1;
        // clang-format off
        QTest::newRow("a byte below 4 GiB")      << most << 0 << qint64(0);
        // One byte more than a container takes, so the second chunk holds just that byte.
        QTest::newRow("exactly 4 GiB")           << ContainerSizeLimit << 2 << qint64(1);
        // The first chunk takes 4 GiB less one byte, which leaves 5 + 1 = 6 bytes for the last.
        QTest::newRow("4 GiB and 5 bytes")       << ContainerSizeLimit + 5 << 2 << qint64(6);
        QTest::newRow("two full chunks")         << 2 * most << 2 << most;
        // A full chunk is never stretched to take in a remainder, even of one byte.
        QTest::newRow("two full chunks and one") << 2 * most + 1 << 3 << qint64(1);
        // clang-format on
    }

    void containerLimitSplits() {
        QFETCH(qint64, size);
        QFETCH(int, count);
        QFETCH(qint64, last);
        // With a message limit of 0, the container's limit alone decides the split.
        const TChunkPlan plan = TChunkPlan::Make(size, 0, ContainerSizeLimit, ModelSize);
        QCOMPARE(plan.Count(), count);
        // A file in one message has no last chunk to look at.
        if (count == 0)
            return;
        QCOMPARE(plan.ChunkBytes(), ContainerSizeLimit - 1);
        QCOMPARE(plan.Length(count), last);
        QCOMPARE(plan.Offset(count) + plan.Length(count), size);
    }

    void planRefusesATinyLimit() {
        // The last chunk needs 1000 + 200 + 1 = 1201 bytes before it holds any data, so no count
        // fits into 1100. The plan must throw, as there is no chunk size that it could return.
        QVERIFY_THROWS_EXCEPTION(EStorageError, TChunkPlan::Make(5000, 1100, ContainerSizeLimit, ModelSize));
    }

    // A complete set lists once, with the whole size, where its first chunk was; other files stay.
    void groupsCompleteSet() {
        // The chunks are listed as 2, 1, 3 to show that the order of arrival doesn't matter.
        const TFileInfos listed{
            Plain(QStringLiteral("before.txt"), 4), Chunk(QStringLiteral("big.iso"), 2, 3, 10, 25),
            Chunk(QStringLiteral("big.iso"), 1, 3, 10, 25), Chunk(QStringLiteral("big.iso"), 3, 3, 5, 25),
            Plain(QStringLiteral("after.txt"), 6)};
        // Chunk() and Plain() give null when their message isn't recognised. Checking here puts
        // the blame on the test data before grouping uses the pointers.
        for (const auto& entry : listed)
            QVERIFY(entry);
        const TFileInfos grouped = GroupChunkSets(listed);
        QCOMPARE(grouped.size(), 3);
        QCOMPARE(grouped[0]->FileName, QStringLiteral("before.txt"));
        QCOMPARE(grouped[1]->FileName, QStringLiteral("big.iso"));
        // The whole size, 10 + 10 + 5, and not the size of the chunk that happened to be listed
        // first.
        QCOMPARE(grouped[1]->Size, qint64(25));
        QCOMPARE(grouped[2]->FileName, QStringLiteral("after.txt"));
        const TChunkSet& set = *grouped[1]->Chunks;
        QVERIFY(set.Complete());
        QCOMPARE(set.Sha256, QByteArray(32, 's'));
        // Listed with UIDs 2, 1, 3 and now in index order, the order in which the pieces make up
        // the file.
        QCOMPARE(set.Chunks[0]->Uid, 1u);
        QCOMPARE(set.Chunks[1]->Uid, 2u);
        QCOMPARE(set.Chunks[2]->Uid, 3u);
        QCOMPARE(set.Present().size(), 3);
        // The note is empty for a complete set, so a caller can append it to a name without asking
        // first.
        QCOMPARE(IncompleteNote(*grouped[1]), QString());
    }

    void marksIncompleteSet() {
        // The middle chunk is left out, so the gap lies inside the set and not at its end.
        const TFileInfos grouped = GroupChunkSets(
            {Chunk(QStringLiteral("big.iso"), 1, 3, 10, 25), Chunk(QStringLiteral("big.iso"), 3, 3, 5, 25)});
        QCOMPARE(grouped.size(), 1);
        QCOMPARE(grouped[0]->Chunks->Missing(), 1);
        QCOMPARE(grouped[0]->Chunks->Present().size(), 2);
        // Present() closes the gap: the entry after chunk 1 is chunk 3, so a position in this list
        // is not a chunk number.
        QCOMPARE(grouped[0]->Chunks->Present()[0]->Uid, 1u);
        QCOMPARE(grouped[0]->Chunks->Present()[1]->Uid, 3u);
        QCOMPARE(IncompleteNote(*grouped[0]), QStringLiteral(" (incomplete: 1 of 3 chunks missing)"));
    }

    // Anyone can mail the account a message whose field claims a huge set: what is kept is what
    // was found, and a count no file a container can hold could need is no set at all.
    void claimedCountsCostNothing_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<bool>("isSet");
        // clang-format off
        QTest::newRow("a large set")                 << 999999 << qint64(4000000000) << true;
        // Each chunk holds at least one byte, so 999999 chunks can't come from 999998 bytes.
        QTest::newRow("more chunks than bytes")      << 999999 << qint64(999998) << false;
        QTest::newRow("a whole size past the limit") << 3 << ContainerSizeLimit << false;
        // clang-format on
    }

    void claimedCountsCostNothing() {
        QFETCH(int, count);
        QFETCH(qint64, whole);
        QFETCH(bool, isSet);
        TFileInfos listed;
        // Each message gets an id of its own and a separate UID, so the same name must still lead
        // to fifty entries and no merging.
        for (int i = 0; i < 50; ++i)
            listed << Chunk(QStringLiteral("x"), 1, count, 10, whole, char('a' + i), quint32(i + 1));
        const TFileInfos grouped = GroupChunkSets(listed);
        QCOMPARE(grouped.size(), 50);
        for (const auto& entry : grouped) {
            QCOMPARE(bool(entry->Chunks), isSet);
            if (!isSet)
                continue;
            // The set holds one entry, the chunk that was found. Reserving a place for each
            // claimed chunk would cost 999999 of them, fifty times over.
            QCOMPARE(entry->Chunks->Chunks.size(), 1);
            // The missing ones are worked out from the claimed count, here 999999 - 1, and not
            // stored one by one.
            QCOMPARE(entry->Chunks->Missing(), count - 1);
        }
    }

    // Two uploads of one name are two sets; a chunk whose name does not match its field is a plain
    // file, as an older reader sees it.
    void keepsSetsApart() {
        // Name, count and sizes agree across both uploads and only the id differs, so the id is
        // what has to keep them apart.
        const TFileInfos grouped = GroupChunkSets({Chunk(QStringLiteral("x"), 1, 2, 10, 15, 'a', 1),
                                                   Chunk(QStringLiteral("x"), 1, 2, 10, 15, 'b', 2),
                                                   Chunk(QStringLiteral("x"), 2, 2, 5, 15, 'a', 3)});
        QCOMPARE(grouped.size(), 2);
        // UIDs 1 and 3 share id 'a' and form the complete set. UID 2 has id 'b' and waits for its
        // second chunk.
        QVERIFY(grouped[0]->Chunks->Complete());
        QCOMPARE(grouped[1]->Chunks->Missing(), 1);

        auto renamed = Chunk(QStringLiteral("y"), 1, 2, 10, 15);
        // The name now says 9 chunks while the field still says 2.
        renamed->FileName = QStringLiteral("y.chunk-001-of-009");
        const TFileInfos plain = GroupChunkSets({renamed});
        QCOMPARE(plain.size(), 1);
        // No set is attached and the entry keeps the name it was listed under, so the file stays
        // visible to the user.
        QVERIFY(!plain[0]->Chunks);
        QCOMPARE(plain[0]->FileName, QStringLiteral("y.chunk-001-of-009"));
    }
};

// Runs without any application object; the tests here only call functions and need no event loop.
QTEST_APPLESS_MAIN(TestChunks)
#include "tst_chunks.moc"
