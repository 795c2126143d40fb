// Folders as the front ends name them, as the account keeps them, and as each server writes them.
#include <QTest>

#include "base/EStowboxError.h"
#include "storage/TFolder.h"
#include "storage/TServerLayout.h"

// Checks how one folder is named in three places: the argument a front end gives, the mailbox name
// under the root _SB, and the wire name that a server's prefix and separator produce. TFolder
// turns arguments and mailbox names into one value, and TServerLayout translates that value to the
// wire and back. Each table-driven test takes its rows from the _data slot of the same name, and
// the rows share no state. Names that cannot be translated come back as an empty optional from
// FromWire and as an exception from ToWire.
class TestFolder : public QObject {
    Q_OBJECT

private slots:
    void arguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("path");
        // clang-format off
        QTest::newRow("root as /") << "/" << "_SB" << "/";
        QTest::newRow("root as mailbox") << "_SB" << "_SB" << "/";
        QTest::newRow("root, empty") << "" << "_SB" << "/";
        QTest::newRow("root, trailing /") << "_SB/" << "_SB" << "/";
        QTest::newRow("mailbox name") << "_SB/a/b" << "_SB/a/b" << "a/b";
        QTest::newRow("path below the root") << "a/b" << "_SB/a/b" << "a/b";
        QTest::newRow("trailing / names the folder") << "a/b/" << "_SB/a/b" << "a/b";
        // The root ends at a level boundary: _SBx starts with the same letters but has no / after
        // _SB, so it is a path below the root and gains the _SB/ in front.
        QTest::newRow("_SBx is a folder of its own") << "_SBx" << "_SB/_SBx" << "_SBx";
        QTest::newRow("below _SBx") << "_SBx/y" << "_SB/_SBx/y" << "_SBx/y";
        QTest::newRow("case counts") << "_sb/x" << "_SB/_sb/x" << "_sb/x";
        // Just a lone / means the root. In /x the slash stays as an empty first level, so the
        // mailbox name has two slashes in a row, and reading _SB//x back gives /x again.
        QTest::newRow("leading / keeps its empty level") << "/x" << "_SB//x" << "/x";
        // An argument INBOX means a folder of that name below the root, not the server's Inbox,
        // which is reached through TFolder::Inbox() or OfListing.
        QTest::newRow("INBOX is a folder name too") << "INBOX" << "_SB/INBOX" << "INBOX";
        // clang-format on
    }
    void arguments() {
        QFETCH(QString, argument);
        QFETCH(QString, mailbox);
        QFETCH(QString, path);
        const TFolder folder(argument);
        QCOMPARE(folder.MailboxName(), mailbox);
        QCOMPARE(folder.Path(), path);
        // The mailbox name must itself be a valid argument for the same folder: a/b gives _SB/a/b,
        // and that gives a/b again, not _SB/_SB/a/b.
        QCOMPARE(TFolder(folder.MailboxName()), folder);
    }

    void mailboxNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mailbox");
        // clang-format off
        QTest::newRow("root") << "_SB" << true;
        QTest::newRow("below") << "_SB/a" << true;
        QTest::newRow("prefix only") << "_SBx" << false;
        QTest::newRow("prefix with levels") << "_SBarchive/y" << false;
        QTest::newRow("lower case") << "_sb" << false;
        QTest::newRow("Inbox") << "INBOX" << false;
        // clang-format on
    }
    void mailboxNames() {
        QFETCH(QString, text);
        QFETCH(bool, mailbox);
        QCOMPARE(TFolder::IsMailboxName(text), mailbox);
        // FromMailboxName accepts one name more than IsMailboxName: INBOX yields a folder although
        // it does not count as a mailbox name below the root.
        QCOMPARE(TFolder::FromMailboxName(text).has_value(), mailbox || text == u"INBOX");
    }

    void inboxIsNamedByItsMailboxOnly() {
        QCOMPARE(TFolder::OfListing(QStringLiteral("INBOX")), TFolder::Inbox());
        QCOMPARE(TFolder::OfListing(QStringLiteral("_SB/a")), TFolder(QStringLiteral("a")));
        QCOMPARE(TFolder::Inbox().MailboxName(), QStringLiteral("INBOX"));
        QCOMPARE(TFolder::Inbox().Path(), QStringLiteral("Inbox"));
        // Inbox goes to the wire bare, without the server's prefix and without _SB, even where the
        // prefix itself begins with INBOX.
        QCOMPARE(TServerLayout(QStringLiteral("INBOX."), QStringLiteral(".")).ToWire(TFolder::Inbox()),
                 QStringLiteral("INBOX"));
    }

    void containsFoldersBelow() {
        const TFolder a(QStringLiteral("a"));
        QVERIFY(TFolder::Root().Contains(a));
        QVERIFY(a.Contains(TFolder(QStringLiteral("a/b/c"))));
        QVERIFY(a.Contains(a));
        // Containment compares whole levels, so a shared beginning is not enough: ab is a sibling
        // of a.
        QVERIFY(!a.Contains(TFolder(QStringLiteral("ab"))));
        QVERIFY(!a.Contains(TFolder::Root()));
        // Inbox lies beside the root, so work on everything below the root does not reach it.
        QVERIFY(!TFolder::Root().Contains(TFolder::Inbox()));
        QCOMPARE(a.Child(QStringLiteral("b")), TFolder(QStringLiteral("_SB/a/b")));
    }

    // Each server's names and the way back; names outside the root are no folders.
    void serverNames_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("wire");
        // clang-format off
        QTest::newRow("top level, /") << "" << "/" << "a/b" << "_SB/a/b";
        // The wire name is the prefix, then _SB, then the levels joined by the server's separator:
        // INBOX. + _SB + . + a + . + b.
        QTest::newRow("INBOX. prefix") << "INBOX." << "." << "a/b" << "INBOX._SB.a.b";
        QTest::newRow("root below a prefix") << "INBOX." << "." << "/" << "INBOX._SB";
        // With an empty separator the root is still writable because it needs no level below _SB;
        // a/b on such a server is refused further down.
        QTest::newRow("no hierarchy, root") << "" << "" << "/" << "_SB";
        QTest::newRow("_SBx below the root") << "INBOX." << "." << "_SBx" << "INBOX._SB._SBx";
        QTest::newRow("prefix on a / server") << "INBOX/" << "/" << "a/b/c" << "INBOX/_SB/a/b/c";
        QTest::newRow("prefix on a / server, root") << "INBOX/" << "/" << "/" << "INBOX/_SB";
        QTest::newRow("three levels, .") << "INBOX." << "." << "x/y/z" << "INBOX._SB.x.y.z";
        QTest::newRow(". top level") << "" << "." << "a/b" << "_SB.a.b";
        QTest::newRow("non-ASCII levels") << "INBOX." << "." << "\u00e4/\u00df" << "INBOX._SB.\u00e4.\u00df";
        // clang-format on
    }
    void serverNames() {
        QFETCH(QString, parent);
        QFETCH(QString, separator);
        QFETCH(QString, folder);
        QFETCH(QString, wire);
        const TServerLayout layout(parent, separator);
        QCOMPARE(layout.ToWire(TFolder(folder)), wire);
        // The same layout has to read back what it wrote. Comparing with an engaged optional makes
        // an empty result fail here as well.
        QCOMPARE(layout.FromWire(wire), std::optional<TFolder>(TFolder(folder)));
    }

    void namesOutsideTheRootAreNoFolders_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("wire");
        // clang-format off
        QTest::newRow("_SBX at the top") << "" << "/" << "_SBX";
        QTest::newRow("_SBX below the prefix") << "INBOX." << "." << "INBOX._SBX";
        QTest::newRow("_SBX levels") << "INBOX." << "." << "INBOX._SBX.a";
        QTest::newRow("outside the prefix") << "INBOX." << "." << "_SB.a";
        // On a server that separates with a dot, a / may be part of a level's name. Taken as the
        // path a/b it would be written back as INBOX._SB.a.b, which is another mailbox, so it is
        // refused.
        QTest::newRow("a / inside a level") << "INBOX." << "." << "INBOX._SB.a/b";
        QTest::newRow("a / inside a level, top") << "" << "." << "_SB.a/b";
        QTest::newRow("the prefix's separator missing") << "INBOX/" << "/" << "INBOX_SB/a";
        QTest::newRow("no prefix on a prefixed server") << "INBOX/" << "/" << "_SB/a";
        // FromWire does not return Inbox, although ToWire writes it. The two are inverses for the
        // root and the folders below it.
        QTest::newRow("Inbox") << "" << "/" << "INBOX";
        // clang-format on
    }
    void namesOutsideTheRootAreNoFolders() {
        QFETCH(QString, parent);
        QFETCH(QString, separator);
        QFETCH(QString, wire);
        QVERIFY(!TServerLayout(parent, separator).FromWire(wire).has_value());
    }

    void unwritableNamesAreRefused_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("folder");
        // Without a translator the messages stay English, word for word.
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("empty level") << "/" << "a//b"
            << "The folder path a//b has an empty folder name in it.";
        // The separator is looked for inside each level: a.b/c would become _SB.a.b.c, the name of
        // the folder a/b/c.
        QTest::newRow("separator in a name") << "." << "a.b/c"
            << "The folder name \"a.b\" contains \".\", which this server uses between folder levels. "
               "Choose a name without \".\".";
        QTest::newRow("levels without hierarchy") << "" << "a/b"
            << "The folder a/b cannot be made on this server: it keeps no folders inside folders.";
        // clang-format on
    }
    void unwritableNamesAreRefused() {
        QFETCH(QString, separator);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        try {
            TServerLayout(QString(), separator).ToWire(TFolder(folder));
            // Reached when ToWire returns normally. Without it a name that was wrongly accepted
            // would pass the test unnoticed.
            QFAIL("no error");
        } catch (const EStowboxError& e) {
            QCOMPARE(e.Kind(), TErrorKind::ekUsage);
            QCOMPARE(e.Message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestFolder)
#include "tst_folder.moc"
