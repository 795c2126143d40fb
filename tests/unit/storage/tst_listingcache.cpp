// The listing cache's file: what goes in comes out, and a file that is damaged, cut short, of
// another version or of another folder is removed and never read as a listing.
#include "ImapTree.h"
#include "storage/TListingCache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// Checks the listing cache by writing a sample snapshot, reading it back and comparing text
// descriptions of the two. The sample is built from IMAP headers and body structures through
// MakeFileInfos, so its entries have the shape of a real listing. The damage test starts from the
// same valid file, spoils one thing in it and expects both an empty result and a removed file.
// Where a check other than the digest is to be reached, the digest is computed again after the
// change, and the offsets used for that follow the file's layout.
const QString Key = QStringLiteral("bob@127.0.0.1:993/_SB/a");
const QString Mailbox = QStringLiteral("_SB/a");

// Builds an IMAP body structure: a text part, one base64 attachment per name with .crp added, and
// the multipart around them. The name's opening quote is the last character of the first raw
// literal and its closing quote stands in the second, so a name is inserted as it is, without
// escaping.
QByteArray Structure(const QByteArrayList& names) {
    QByteArray parts = R"(("text" "plain" NIL NIL NIL "7bit" 1 1))";
    for (const QByteArray& name : names)
        parts += R"(("application" "octet-stream" ("name" ")" + name +
                 R"(.crp") NIL NIL "base64" 44 NIL NIL NIL NIL))";
    return "(" + parts + R"( "mixed" ("boundary" "b") NIL NIL NIL))";
}

// Three messages: two files in one (with a chunk field and non-ASCII names), none in one, one
// file in one.
TListingSnapshot Sample() {
    TListingSnapshot snapshot;
    snapshot.UidValidity = 1700000001;
    // Above 2147483647, so a value that passes through a signed 32-bit number comes back changed.
    snapshot.UidNext = 4000000000u;
    // Differs on purpose from the three messages listed below: the mailbox's count and the number
    // of stored messages are separate fields.
    snapshot.Exists = 7;
    // Needs 64 bits and has different halves, so a cut or swapped half shows in the comparison.
    snapshot.HighestModSeq = 0x7fffffff12345678ull;
    // Captures the snapshot by reference and reads UidValidity when called, so that field must be
    // set before the first message is made.
    const auto message = [&](quint32 uid, const QByteArray& header, const QByteArrayList& names) {
        return TListedMessage{
            uid, MakeFileInfos(Mailbox, 0, uid, snapshot.UidValidity, header, ImapTree(Structure(names)))};
    };
    snapshot.Messages << message(3,
                                 "Subject: =?UTF-8?Q?STOWBOX:B=C3=BCcher:,12|x:,5?=\r\nDate: Mon, 1 Jan "
                                 "2024 10:00:00 +0000\r\nX-Stowbox-Chunk: id=1; index=1\r\n\r\n",
                                 {"=?UTF-8?Q?B=C3=BCcher?=", "x"});
    // A message without files must still come back with its uid, and not be dropped as empty.
    snapshot.Messages << TListedMessage{9, {}};
    snapshot.Messages << message(4000000, "Subject: STOWBOX:last:,1\r\n\r\n", {"last"});
    return snapshot;
}

// Flattens a snapshot to one line for the mailbox state, one per message and one per entry, so a
// failed comparison points at the line that differs. Entries show their header by its fields and
// not by its address; that two entries share one header is checked separately.
QStringList Describe(const TListingSnapshot& snapshot) {
    QStringList lines{QStringLiteral("%1 %2 %3 %4")
                          .arg(snapshot.UidValidity)
                          .arg(snapshot.UidNext)
                          .arg(snapshot.Exists)
                          .arg(snapshot.HighestModSeq)};
    for (const TListedMessage& message : snapshot.Messages) {
        lines << QStringLiteral("uid %1: %2 entries").arg(message.Uid).arg(message.Entries.size());
        for (const auto& e : message.Entries) {
            QStringList fields;
            for (const THeaderField& field : e->Message->headerFields())
                fields << QString::fromLatin1(field.name + '=' + field.value);
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                         .arg(e->Mailbox, e->FileName, e->Location)
                         .arg(e->Size)
                         .arg(e->PartIndex)
                         .arg(e->Uid)
                         .arg(e->UidValidity)
                         .arg(QString::fromLatin1(e->Section))
                         .arg(e->Octets)
                         .arg(fields.join(u';'));
        }
    }
    return lines;
}

// The file's body with its digest made right again, so only the field in question is wrong.
QByteArray Resealed(QByteArray bytes) {
    // The digest is the last part of the file and covers all bytes before it, so the old one is
    // cut off before hashing.
    bytes.chop(TListingCache::DigestBytes);
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Offsets in the sample's file: magic, version, key (length + bytes), then the mailbox state.
constexpr qsizetype VersionAt = 8;
// 8 bytes of magic, 4 of version, 4 of key length and the 23 bytes of the key put the state at 39,
// the message count at 59 and the first uid at 63. These constants are initialised in order at run
// time, so Key has to stay defined above them.
const qsizetype StateAt = VersionAt + 4 + 4 + Key.toUtf8().size();
const qsizetype CountAt = StateAt + 4 + 4 + 4 + 8;
const qsizetype FirstUidAt = CountAt + 4;

// Overwrites four bytes in place in the file's big-endian order; the length does not change, so
// later offsets stay valid.
void PutNumber(QByteArray& bytes, qsizetype at, quint32 value) {
    qToBigEndian(value, bytes.data() + at);
}

mode_t Mode(const QString& path) {
    struct stat status {};
    // A missing file gives 0, which equals neither of the expected modes, so the comparison fails.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

class TestListingCache : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryField() {
        QTemporaryDir home;
        // Neither of these two levels exists yet: Write has to create them, and the mode check
        // below depends on that.
        const QString directory = home.filePath(QStringLiteral("cache/stowbox"));
        const TListingCache cache(directory, Key, Mailbox);
        const TListingSnapshot sample = Sample();
        QVERIFY(cache.Write(sample));
        QCOMPARE(Mode(directory), mode_t(0700));
        QCOMPARE(Mode(cache.FilePath()), mode_t(0600));
        // The name tells nothing of the account or the folder.
        QVERIFY(!cache.FilePath().contains(QStringLiteral("bob")));
        const std::optional<TListingSnapshot> read = cache.Read();
        QVERIFY(read);
        QCOMPARE(Describe(*read), Describe(sample));
        // The entries of one message share its header, as a fresh listing's do.
        QCOMPARE(read->Messages[0].Entries[0]->Message, read->Messages[0].Entries[1]->Message);
        // Written again over the old file, still private.
        QVERIFY(cache.Write(*read));
        QCOMPARE(Mode(cache.FilePath()), mode_t(0600));
    }

    void untrustedFilesAreRemoved_data() {
        QTest::addColumn<QString>("damage");
        // clang-format off
        QTest::newRow("empty")             << QStringLiteral("empty");
        QTest::newRow("truncated")         << QStringLiteral("truncated");
        QTest::newRow("one byte flipped")  << QStringLiteral("flipped");
        QTest::newRow("other magic")       << QStringLiteral("magic");
        QTest::newRow("other version")     << QStringLiteral("version");
        QTest::newRow("other folder")      << QStringLiteral("foreign");
        QTest::newRow("count past end")    << QStringLiteral("count");
        // The first uid becomes 10 while the second message keeps 9, which breaks the ascending
        // order.
        QTest::newRow("uids out of order") << QStringLiteral("order");
        QTest::newRow("bytes after end")   << QStringLiteral("trailing");
        QTest::newRow("readable by others") << QStringLiteral("shared");
        // clang-format on
    }

    void untrustedFilesAreRemoved() {
        QFETCH(QString, damage);
        QTemporaryDir home;
        const TListingCache cache(home.path(), Key, Mailbox);
        QVERIFY(cache.Write(Sample()));
        QFile file(cache.FilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The first three kinds leave the digest wrong. The others, except foreign and shared, are
        // resealed, so the digest matches and the field's own check has to refuse the file.
        if (damage == u"empty")
            bytes.clear();
        else if (damage == u"truncated")
            bytes.chop(1);
        else if (damage == u"flipped")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        else if (damage == u"magic")
            bytes = Resealed(bytes.replace(0, 2, "XX"));
        else if (damage == u"version")
            PutNumber(bytes, VersionAt, TListingCache::Version + 1), bytes = Resealed(bytes);
        else if (damage == u"count")
            PutNumber(bytes, CountAt, TListingCache::MostMessages), bytes = Resealed(bytes);
        else if (damage == u"order")
            PutNumber(bytes, FirstUidAt, 10), bytes = Resealed(bytes);
        else if (damage == u"trailing")
            bytes = Resealed(bytes.insert(bytes.size() - TListingCache::DigestBytes, '\0'));
        if (damage != u"foreign" && damage != u"shared") {
            // Truncating an existing file keeps its mode, so the damaged file stays private and is
            // refused for its content, not its permissions.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
        }
        if (damage == u"shared")
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ReadOther));
        // A cache of another folder that finds this file under its name.
        const TListingCache reader =
            damage == u"foreign"
                ? TListingCache(home.path(), QStringLiteral("bob@127.0.0.1:993/_SB/b"), Mailbox)
                : cache;
        if (damage == u"foreign")
            QVERIFY(QFile::copy(cache.FilePath(), reader.FilePath()));
        QVERIFY(!reader.Read());
        // An empty result alone is not enough: the refused file must be gone, so that the next
        // Read does not meet it again.
        QVERIFY(!QFile::exists(reader.FilePath()));
    }

    void noFileIsNoListing() {
        QTemporaryDir home;
        QVERIFY(!TListingCache(home.path(), Key, Mailbox).Read());
    }
};

QTEST_GUILESS_MAIN(TestListingCache)
#include "tst_listingcache.moc"
