// A cached listing brought up to date with a scripted IMAP server: the exact commands with QRESYNC,
// with CONDSTORE only and with neither, what the server's word does to the cached files, and when
// the cache is thrown away for a cold listing.
#include "EngineDialogue.h"
#include "ImapTree.h"
#include "storage/TListingCache.h"
#include "storage/UGMailStorage.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using namespace EngineDialogue;

// The fetch items are the same for a cold listing and for new messages in a warm one, so both
// expected commands are built from this text. It asks with BODY.PEEK, which leaves \Seen unset;
// the reply in FetchReply names the section without PEEK, as IMAP servers do.
const QByteArray Items = "(UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] BODYSTRUCTURE)";

// The doubled line end is the blank line that closes a header section, and it counts towards the
// literal length in FetchReply. Header("nine", 9) gives "Subject: STOWBOX:nine:,9" plus four
// bytes, 28 in all.
QByteArray Header(const QByteArray& name, int size) {
    return "Subject: STOWBOX:" + name + ":," + QByteArray::number(size) + "\r\n\r\n";
}

QByteArray Structure(const QByteArray& name) {
    return R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
           R"(("application" "octet-stream" ("name" ")" +
           name + R"(.crp") NIL NIL "base64" 4 1 NIL NIL NIL NIL) "mixed" ("boundary" "b") NIL NIL NIL))";
}

QString FetchReply(int number, int uid, const QByteArray& name, int size) {
    // The length is taken from the real bytes, before the line ends are spelled out as escapes for
    // the script. For Header("nine", 9) the literal announces {28} although the script text is 32
    // characters long; counting the escaped text would make the client wait for bytes that do not
    // come.
    const QByteArray header = Header(name, size);
    return QStringLiteral(
               "S: * %1 FETCH (UID %2 BODY[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] {%3}\nS= %4 "
               "BODYSTRUCTURE %5)\\r\\n\n")
        .arg(number)
        .arg(uid)
        .arg(header.size())
        .arg(QString::fromLatin1(header).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")),
             QString::fromLatin1(Structure(name)));
}

// The login uses up tags C1 and C2, so what follows starts at C3. The capabilities decide which
// way of updating the engine takes: QRESYNC, CONDSTORE, or a plain search.
QString LoggedInWith(const QString& capabilities) {
    return Greeting +
           QStringLiteral("C: C1 LOGIN \"alice\" \"pw\"\nS: C1 OK LOGIN completed\n"
                          "C: C2 CAPABILITY\nS: * CAPABILITY IMAP4rev1 UIDPLUS %1\nS: C2 OK done\n")
               .arg(capabilities);
}

// The cache as an earlier listing left it: UIDVALIDITY 7, UIDNEXT 12, three messages (UIDs 9, 10
// and 11), HIGHESTMODSEQ 100.
TListingSnapshot Known() {
    TListingSnapshot known{7, 12, 3, 100, {}};
    // The UID doubles as the file size, hence expected lines such as "9 7 nine 9". The file infos
    // are made from header and structure text like that of a server reply, so a cached entry and a
    // freshly fetched one can be compared in the same form.
    for (const auto& [uid, name] : {std::pair{9, "nine"}, std::pair{10, "ten"}, std::pair{11, "eleven"}})
        known.Messages << TListedMessage{
            quint32(uid),
            MakeFileInfos(QStringLiteral("_SB"), 0, uid, 7, Header(name, uid), ImapTree(Structure(name)))};
    return known;
}

// One line per file: UID, UIDVALIDITY, name, size. The order of the files is part of the
// comparison.
QStringList Describe(const TFileInfos& files) {
    QStringList lines;
    for (const auto& f : files)
        lines << QStringLiteral("%1 %2 %3 %4").arg(f->Uid).arg(f->UidValidity).arg(f->FileName).arg(f->Size);
    return lines;
}

// Gives for example "7 13 3 120: 9,12". The third number is the folder's EXISTS count, not the
// number of UIDs listed, so the two may differ.
QString DescribeState(const TListingSnapshot& s) {
    QStringList uids;
    for (const TListedMessage& m : s.Messages)
        uids << QString::number(m.Uid);
    return QStringLiteral("%1 %2 %3 %4: %5")
        .arg(s.UidValidity)
        .arg(s.UidNext)
        .arg(s.Exists)
        .arg(s.HighestModSeq)
        .arg(uids.join(u','));
}

} // namespace

class TestListingCacheWire : public QObject {
    Q_OBJECT

private slots:
    // Each exchange starts at C3 and logoutTag is the first tag after it, so one command too many
    // or too few breaks the dialogue. Both the returned files and the rewritten cache are
    // compared, since a right listing could still leave a wrong cache for the next one.
    void updates_data() {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("exchange"); // after the login, up to LOGOUT
        QTest::addColumn<int>("logoutTag");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("cached"); // the cache file afterwards
        // The tag stays open as %1 because the number of commands before it differs from row to
        // row.
        const QString fetchTwelve =
            "C: C%1 UID FETCH 12 " + Items + "\n" + FetchReply(3, 12, "twelve", 12) + "S: C%1 OK done\n";
        // UID 12 is the one new message: the cache holds UIDNEXT 12 and these rows report 13. The
        // subject filter comes before the fetch, so a message that is no stored file costs no
        // header fetch.
        const QString searchTwelve = QStringLiteral(
            "C: C%1 UID SEARCH UID 12 UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 12\nS: C%1 OK done\n");
        // The script sends data for UID 12 only, so the line for 9 can come only from the cache.
        const QStringList nineAndTwelve{QStringLiteral("9 7 nine 9"), QStringLiteral("12 7 twelve 12")};
        const QStringList unchanged{QStringLiteral("9 7 nine 9"), QStringLiteral("10 7 ten 10"),
                                    QStringLiteral("11 7 eleven 11")};
        // 10 went away, 11 was flagged \Deleted, 12 came.
        // clang-format off
        QTest::newRow("QRESYNC")
            << "CONDSTORE QRESYNC ENABLE"
            << "C: C3 ENABLE QRESYNC\nS: * ENABLED QRESYNC\nS: C3 OK done\n"
               "C: C4 SELECT \"_SB\" (QRESYNC (7 100))\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 13] ok\nS: * OK [HIGHESTMODSEQ 120] ok\nS: * VANISHED (EARLIER) 10\n"
               "S: * 2 FETCH (UID 11 FLAGS (\\Deleted) MODSEQ (110))\nS: * 3 FETCH (UID 12 FLAGS () MODSEQ (115))\n"
               "S: C4 OK [READ-WRITE] done\n" + searchTwelve.arg(5) + fetchTwelve.arg(6)
            << 7 << nineAndTwelve << "7 13 3 120: 9,12";
        // Equal UIDNEXT, HIGHESTMODSEQ and count: LOGOUT follows the SELECT at once, and the three
        // files come from the cache alone.
        QTest::newRow("QRESYNC, nothing changed")
            << "CONDSTORE QRESYNC ENABLE"
            << "C: C3 ENABLE QRESYNC\nS: * ENABLED QRESYNC\nS: C3 OK done\n"
               "C: C4 SELECT \"_SB\" (QRESYNC (7 100))\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [HIGHESTMODSEQ 100] ok\nS: C4 OK done\n"
            << 5 << unchanged << "7 12 3 100: 9,10,11";
        // CHANGEDSINCE reports changed and new messages but not expunged ones, so the count has to
        // be checked as well. The search then leaves out both 10, which is gone, and 11, which is
        // still in the folder but flagged \Deleted.
        QTest::newRow("CONDSTORE only")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 13] ok\nS: * OK [HIGHESTMODSEQ 120] ok\nS: C3 OK done\n"
               "C: C4 UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE 100)\n"
               "S: * 2 FETCH (UID 11 FLAGS (\\Deleted) MODSEQ (110))\nS: * 3 FETCH (UID 12 FLAGS () MODSEQ (115))\n"
               "S: C4 OK done\n"
               // Three known and one added, but three now: one went away.
               "C: C5 UID SEARCH UNDELETED\nS: * SEARCH 9 12\nS: C5 OK done\n" + searchTwelve.arg(6) +
               fetchTwelve.arg(7)
            << 8 << nineAndTwelve << "7 13 3 120: 9,12";
        // Three known and one added make the four that EXISTS reports, so the search for survivors
        // is not sent. The \Seen flag on 10 is a change too, but it must not drop the file.
        QTest::newRow("CONDSTORE only, nothing went away")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 4 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 13] ok\nS: * OK [HIGHESTMODSEQ 120] ok\nS: C3 OK done\n"
               "C: C4 UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE 100)\n"
               "S: * 2 FETCH (UID 10 FLAGS (\\Seen) MODSEQ (110))\nS: * 4 FETCH (UID 12 FLAGS () MODSEQ (115))\n"
               "S: C4 OK done\n" + searchTwelve.arg(5) + fetchTwelve.arg(6)
            << 7 << (unchanged + QStringList{QStringLiteral("12 7 twelve 12")}) << "7 13 4 120: 9,10,11,12";
        // An unchanged HIGHESTMODSEQ makes even the CHANGEDSINCE fetch needless; LOGOUT is already
        // C4.
        QTest::newRow("CONDSTORE only, nothing changed")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [HIGHESTMODSEQ 100] ok\nS: C3 OK done\n"
            << 4 << unchanged << "7 12 3 100: 9,10,11";
        // Without mod-sequences a search for all undeleted UIDs tells what is left: 10 and 11 are
        // absent from the answer and leave the cache, 12 is unknown and gets fetched. The stored
        // HIGHESTMODSEQ becomes 0.
        QTest::newRow("neither")
            << "IDLE"
            << "C: C3 SELECT \"_SB\"\nS: * 3 EXISTS\nS: * OK [UIDVALIDITY 7] ok\nS: * OK [UIDNEXT 13] ok\n"
               "S: C3 OK done\nC: C4 UID SEARCH UNDELETED\nS: * SEARCH 9 12\nS: C4 OK done\n" +
               searchTwelve.arg(5) + fetchTwelve.arg(6)
            << 7 << nineAndTwelve << "7 13 3 0: 9,12";
        // The cache records four messages and UIDNEXT 13 although it lists three files. These
        // numbers describe the folder as a whole, so the message that is no file is accounted for.
        QTest::newRow("neither, a new message that is no stored file")
            << "IDLE"
            << "C: C3 SELECT \"_SB\"\nS: * 4 EXISTS\nS: * OK [UIDVALIDITY 7] ok\nS: * OK [UIDNEXT 13] ok\n"
               "S: C3 OK done\nC: C4 UID SEARCH UNDELETED\nS: * SEARCH 9 10 11 12\nS: C4 OK done\n"
               "C: C5 UID SEARCH UID 12 UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C5 OK done\n"
            << 6 << unchanged << "7 13 4 0: 9,10,11";
        // Any doubt: the cache is thrown away and the folder listed cold.
        const QString cold = "C: C%1 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 1\nS: C%1 OK done\n"
                             "C: C%2 FETCH 1 " + Items + "\n" + FetchReply(1, 5, "one", 1) + "S: C%2 OK done\n";
        // Under a new UIDVALIDITY the old UIDs mean nothing, so 9, 10 and 11 must not survive. The
        // cold commands work on sequence numbers, and the one file found carries validity 8.
        QTest::newRow("UIDVALIDITY changed")
            << "IDLE"
            << "C: C3 SELECT \"_SB\"\nS: * 1 EXISTS\nS: * OK [UIDVALIDITY 8] ok\nS: * OK [UIDNEXT 6] ok\n"
               "S: C3 OK done\n" + cold.arg(4).arg(5)
            << 6 << QStringList{QStringLiteral("5 8 one 1")} << "8 6 1 0: 5";
        // The engine offers validity 7 in the SELECT and learns 8 from the answer. The new, lower
        // HIGHESTMODSEQ 3 is stored with the new validity.
        QTest::newRow("QRESYNC, UIDVALIDITY changed")
            << "CONDSTORE QRESYNC ENABLE"
            << "C: C3 ENABLE QRESYNC\nS: * ENABLED QRESYNC\nS: C3 OK done\n"
               "C: C4 SELECT \"_SB\" (QRESYNC (7 100))\nS: * 1 EXISTS\nS: * OK [UIDVALIDITY 8] ok\n"
               "S: * OK [UIDNEXT 6] ok\nS: * OK [HIGHESTMODSEQ 3] ok\nS: C4 OK done\n" + cold.arg(5).arg(6)
            << 7 << QStringList{QStringLiteral("5 8 one 1")} << "8 6 1 3: 5";
        // 90 is below the cached 100 under the same UIDVALIDITY. Changes since 100 cannot be asked
        // for on such a scale, so no CHANGEDSINCE is sent.
        QTest::newRow("HIGHESTMODSEQ went back")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 1 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [HIGHESTMODSEQ 90] ok\nS: C3 OK done\n" + cold.arg(4).arg(5)
            << 6 << QStringList{QStringLiteral("5 7 one 1")} << "7 12 1 90: 5";
        // The server has CONDSTORE but this folder keeps no mod-sequences, so the cached 100 has
        // nothing to be compared with. The state is saved with 0.
        QTest::newRow("NOMODSEQ")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 1 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [NOMODSEQ] ok\nS: C3 OK done\n" + cold.arg(4).arg(5)
            << 6 << QStringList{QStringLiteral("5 7 one 1")} << "7 12 1 0: 5";
        // Three known and none added cannot make five messages. A smaller count would mean that
        // some went away; a larger one cannot be explained from the cache.
        QTest::newRow("count does not add up")
            << "CONDSTORE"
            << "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 5 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [HIGHESTMODSEQ 101] ok\nS: C3 OK done\n"
               "C: C4 UID FETCH 1:* (UID FLAGS) (CHANGEDSINCE 100)\nS: C4 OK done\n" + cold.arg(5).arg(6)
            << 7 << QStringList{QStringLiteral("5 7 one 1")} << "7 12 5 101: 5";
        // 0 is no valid UID and x no number, so it is unknown which messages vanished, and keeping
        // any cached file would be a guess.
        QTest::newRow("malformed VANISHED")
            << "CONDSTORE QRESYNC ENABLE"
            << "C: C3 ENABLE QRESYNC\nS: * ENABLED QRESYNC\nS: C3 OK done\n"
               "C: C4 SELECT \"_SB\" (QRESYNC (7 100))\nS: * 1 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
               "S: * OK [UIDNEXT 12] ok\nS: * OK [HIGHESTMODSEQ 120] ok\nS: * VANISHED (EARLIER) 0:x\n"
               "S: C4 OK done\n" + cold.arg(5).arg(6)
            << 7 << QStringList{QStringLiteral("5 7 one 1")} << "7 12 1 120: 5";
        // clang-format on
    }

    void updates() {
        QFETCH(QString, capabilities);
        QFETCH(QString, exchange);
        QFETCH(int, logoutTag);
        QFETCH(QStringList, listed);
        QFETCH(QString, cached);
        QTemporaryDir home;
        // The peer comes first because its port is part of the cache key below.
        TScriptedPeer peer(LoggedInWith(capabilities) + exchange + Logout(logoutTag));
        // The key has to equal the one the engine forms from user, host, port and folder. With
        // another key the engine would find no cache and list cold, off the script.
        const TListingCache cache(home.path(), QStringLiteral("alice@127.0.0.1:%1/_SB").arg(peer.port()),
                                  QStringLiteral("_SB"));
        QVERIFY(cache.Write(Known()));
        TStorageEngine engine;
        TStorageOptions options;
        options.ReadTimeout = 5;
        options.ListingCacheDir = home.path();
        engine.SetOptions(options);
        // The 1 is the SMTP port; a listing speaks IMAP only, so nothing has to answer there.
        engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                         QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QString(), QString(), peer.port(),
                         1, false);
        const TFileInfos files = engine.ListFiles(QStringLiteral("/"));
        // The dialogue is checked before the files, because a wrong command usually explains a
        // wrong listing.
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
        QCOMPARE(Describe(files), listed);
        const std::optional<TListingSnapshot> after = cache.Read();
        QVERIFY(after);
        QCOMPARE(DescribeState(*after), cached);
    }

    // Without a cache file the listing is cold and leaves one behind, with what SELECT reported.
    void coldListingWritesTheCache() {
        QTemporaryDir home;
        // The folder holds two messages and the search matches one, so the cache must say EXISTS 2
        // with a single UID.
        TScriptedPeer peer(LoggedInWith(QStringLiteral("CONDSTORE")) +
                           "C: C3 SELECT \"_SB\" (CONDSTORE)\nS: * 2 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n"
                           "S: * OK [UIDNEXT 6] ok\nS: * OK [HIGHESTMODSEQ 42] ok\nS: C3 OK done\n"
                           "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 1\nS: C4 OK done\n"
                           "C: C5 FETCH 1 " +
                           Items + "\n" + FetchReply(1, 5, "one", 1) + "S: C5 OK done\n" + Logout(6));
        // This object is used only to read back what the engine wrote; nothing is stored before
        // the listing.
        const TListingCache cache(home.path(), QStringLiteral("alice@127.0.0.1:%1/_SB").arg(peer.port()),
                                  QStringLiteral("_SB"));
        TStorageEngine engine;
        TStorageOptions options;
        options.ReadTimeout = 5;
        options.ListingCacheDir = home.path();
        engine.SetOptions(options);
        engine.Configure(false, false, QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                         QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QString(), QString(), peer.port(),
                         1, false);
        QCOMPARE(Describe(engine.ListFiles(QStringLiteral("/"))), QStringList{QStringLiteral("5 7 one 1")});
        QVERIFY2(Failures(peer).isEmpty(), qPrintable(Failures(peer)));
        const std::optional<TListingSnapshot> after = cache.Read();
        QVERIFY(after);
        QCOMPARE(DescribeState(*after), QStringLiteral("7 6 2 42: 5"));
    }
};

// Runs the tests with a core application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestListingCacheWire)
#include "tst_listingcachewire.moc"
