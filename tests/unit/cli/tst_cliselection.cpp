// Which stored files the NAMEs of a command line stand for, and where get writes them.
#include "cli/CliErrors.h"
#include "cli/DownloadTargets.h"
#include "cli/StoredFileSelection.h"

#include <QtTest>

#include <functional>

// Checks the path from names on a command line to stored files and local paths, using listings
// built in memory. SelectStoredFiles() picks entries by name, WholeMessages() reduces a selection
// to one entry per message or refuses it, and PlanDownloadTargets() turns files into paths to
// write. Failure() turns a thrown exception into text, so a table row can state either a result or
// an error. The download cases use relative paths: initTestCase() makes a temporary directory the
// current one, and init() empties it before each row.
class TestCliSelection : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed, which is after
    // cleanupTestCase() has left it.
    QTemporaryDir FDir;
    QString FStartDir;

    // A listing of "_SB/f": a.txt once, x.txt three times, one message carrying two files, a
    // file whose size the Subject does not give.
    static TFileInfos Listing() {
        // The order of the rows counts: selections and the sizes in error messages are expected in
        // this order. The two rows with uid 5 are two files in one message, and a size of -1 means
        // unknown.
        const QList<std::tuple<QString, qint64, quint32>> rows = {
            {QStringLiteral("a.txt"), 12, 1},     {QStringLiteral("x.txt"), 12, 2},
            {QStringLiteral("x.txt"), 40, 3},     {QStringLiteral("x.txt"), 7, 4},
            {QStringLiteral("p1.bin"), 3, 5},     {QStringLiteral("p2.bin"), 4, 5},
            {QStringLiteral("y.txt"), -1, 6},     {QStringLiteral("y.txt"), 1, 7},
            {QStringLiteral("Grüße Ω.txt"), 5, 8}};
        TFileInfos listing;
        for (const auto& [name, size, uid] : rows) {
            auto file = std::make_shared<TFileInfo>();
            file->Mailbox = QStringLiteral("_SB/f");
            file->FileName = name;
            file->Size = size;
            file->Uid = uid;
            listing << file;
        }
        return listing;
    }

    // "uid:size" of each entry, in order.
    static QStringList Keys(const TFileInfos& files) {
        // The uid alone would not tell p1.bin from p2.bin, which share message 5; with the size
        // they become 5:3 and 5:4.
        QStringList keys;
        for (const auto& file : files)
            keys << QStringLiteral("%1:%2").arg(file->Uid).arg(file->Size);
        return keys;
    }

    // The message of what threw, prefixed by its kind, or "" when nothing did.
    static QString Failure(const std::function<void()>& action) {
        // C++ takes the first handler that matches, so a base class placed higher would swallow
        // the kinds below it and change the prefix the tables expect. Something not derived from
        // the three types passes through and fails the test.
        try {
            action();
        } catch (const ECliUsage& e) {
            return QStringLiteral("usage: ") + QString::fromUtf8(e.what());
        } catch (const ECliError& e) {
            return QStringLiteral("error: ") + QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            return QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return QString();
    }

    // Uids count up from 100, so files of the same name are still separate entries. Mailbox and
    // Size stay as TFileInfo sets them, since the download cases depend on the names.
    static TFileInfos Named(const QStringList& names) {
        TFileInfos files;
        quint32 uid = 100;
        for (const QString& name : names) {
            auto file = std::make_shared<TFileInfo>();
            file->FileName = name;
            file->Uid = uid++;
            files << file;
        }
        return files;
    }

    // Creates an empty file, closed when QFile goes out of scope. The directory must exist
    // already. A failing QVERIFY returns from this helper, and its caller carries on with the test
    // marked as failed.
    static void Touch(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        // Saved before the change of directory, so that cleanupTestCase() can go back.
        FStartDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(FDir.path()));
    }

    // Leaves the temporary directory before it is removed; some platforms refuse to delete the
    // current directory of a running process.
    void cleanupTestCase() { QDir::setCurrent(FStartDir); }

    void init() {
        // Each case starts from an empty current directory with one subdirectory "out".
        QDir dir(FDir.path());
        // QDir::System is needed to list links whose target does not exist, such as the one a
        // download case makes; without it that link would survive into the next row.
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QFileInfo info(dir.filePath(entry));
            // isDir() follows links. A link to a directory is removed as a link, because
            // removeRecursively() would empty the directory it points to.
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
        // mkdir() returns false for a directory that exists, so this also proves that the loop
        // removed the old "out".
        QVERIFY(dir.mkdir(QStringLiteral("out")));
    }

    void selection_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("errors"); // one line per NAME in trouble, in order
        QTest::newRow("one exact name")
            << QStringList{"a.txt"} << false << QStringList{"1:12"} << QStringList();
        QTest::newRow("non-ASCII name")
            << QStringList{"Grüße Ω.txt"} << false << QStringList{"8:5"} << QStringList();
        // The stored name is "a.txt"; a difference in case is enough for no match.
        QTest::newRow("names are matched exactly")
            << QStringList{"A.txt"} << false << QStringList()
            << QStringList{"No stored file is named \"A.txt\" in \"_SB/f\""};
        // Even with --all, "a" does not stand for "a.txt": the flag lifts the limit on equal names
        // and leaves the matching exact.
        QTest::newRow("no prefix matching")
            << QStringList{"a"} << true << QStringList() << QStringList{"No stored file is named \"a\""};
        QTest::newRow("ambiguous: the sizes are listed")
            << QStringList{"x.txt"} << false << QStringList()
            << QStringList{
                   "3 stored files are named \"x.txt\" in \"_SB/f\": 12 bytes, 40 bytes, 7 bytes; use --all "
                   "to act on all of them."};
        // The size of -1 is worded "size unknown" rather than printed as a number, and 1 takes the
        // singular "byte".
        QTest::newRow("ambiguous with an unknown size")
            << QStringList{"y.txt"} << false << QStringList()
            << QStringList{"2 stored files are named \"y.txt\" in \"_SB/f\": size unknown, 1 byte;"};
        QTest::newRow("--all takes every one, in listing order")
            << QStringList{"x.txt"} << true << QStringList{"2:12", "3:40", "4:7"} << QStringList();
        QTest::newRow("order of the names") << QStringList{"x.txt", "a.txt"} << true
                                            << QStringList{"2:12", "3:40", "4:7", "1:12"} << QStringList();
        // The second "a.txt" adds nothing and is not taken for an ambiguity, although --all is
        // off. The result keeps the place of its first mention.
        QTest::newRow("a name given twice counts once") << QStringList{"a.txt", "p1.bin", "a.txt"} << false
                                                        << QStringList{"1:12", "5:3"} << QStringList();
        // Four names, of which "a.txt" is fine: the message has three lines in the order of the
        // names, and no partial selection comes back.
        QTest::newRow("every problem is told, the good names change nothing")
            << QStringList{"a.txt", "nope", "x.txt", "also missing"} << false << QStringList()
            << QStringList{"\"nope\"", "3 stored files are named \"x.txt\"", "\"also missing\""};
    }

    void selection() {
        QFETCH(QStringList, names);
        QFETCH(bool, all);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, errors);
        const TFileInfos listing = Listing();
        TFileInfos result;
        // When the call throws, the assignment does not happen and result stays empty; the text in
        // failure then tells what went wrong.
        const QString failure =
            Failure([&] { result = SelectStoredFiles(listing, names, all, QStringLiteral("_SB/f")); });
        // An empty errors column marks a row that must succeed, so a row expecting a failure has
        // to list at least one piece of text.
        if (errors.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(Keys(result), selected);
            return;
        }
        QVERIFY2(failure.startsWith(u"error: "), qPrintable(failure));
        // Cuts the 7 characters of "error: " that Failure() put in front, leaving one line per
        // name in trouble.
        const QStringList lines = failure.mid(7).split(u'\n');
        // Compared before the loop, which uses the same index for both lists.
        QCOMPARE(lines.size(), errors.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].contains(errors[i]), qPrintable(lines[i]));
    }

    // Deleting or moving takes whole messages: never a file the user did not name.
    void wholeMessages_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("error");
        QTest::newRow("one file per message")
            << QStringList{"x.txt", "a.txt"} << QStringList{"2:12", "3:40", "4:7", "1:12"} << QString();
        // Both names lead to uid 5, so one entry remains. It is that of p2.bin, size 4, because
        // that name was given first.
        QTest::newRow("both files of a message: one message")
            << QStringList{"p2.bin", "p1.bin"} << QStringList{"5:4"} << QString();
        // Acting on message 5 would also take p2.bin, which was not named, so the call fails and
        // names the other file.
        QTest::newRow("half a message")
            << QStringList{"p1.bin"} << QStringList()
            << QStringLiteral("\"p1.bin\" is stored in one message together with \"p2.bin\"");
    }

    void wholeMessages() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, messages);
        QFETCH(QString, error);
        const TFileInfos listing = Listing();
        TFileInfos result;
        const QString failure = Failure([&] {
            // Selecting with all set to true lets "x.txt" bring its three messages.
            // WholeMessages() also gets the full listing, since the selection alone cannot show
            // which files of a message were left out.
            result = WholeMessages(SelectStoredFiles(listing, names, true, QStringLiteral("_SB/f")), listing);
        });
        if (error.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(Keys(result), messages);
        } else {
            QVERIFY2(failure.startsWith(u"error: ") && failure.contains(error), qPrintable(failure));
        }
    }

    // Paths relative to the test's current directory, which holds "out/" and what "existing" names.
    void downloadTargets_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QStringList>("existing"); // files made first; a trailing "/" makes a directory
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("error");
        QTest::newRow("one file, default: the current directory")
            << QStringList{"r.pdf"} << QString() << false << QStringList() << QStringList{"r.pdf"}
            << QString();
        QTest::newRow("one file, -o names the file")
            << QStringList{"r.pdf"} << "out/copy.pdf" << false << QStringList() << QStringList{"out/copy.pdf"}
            << QString();
        // "out" exists as a directory, so the stored name is added to it. In the row before,
        // "out/copy.pdf" is no directory and is taken as the file itself.
        QTest::newRow("one file, -o names a directory")
            << QStringList{"r.pdf"} << "out" << false << QStringList() << QStringList{"out/r.pdf"}
            << QString();
        QTest::newRow("several into a directory")
            << QStringList{"a", "b c.txt"} << "out/" << false << QStringList()
            << QStringList{"out/a", "out/b c.txt"} << QString();
        QTest::newRow("several, default directory") << QStringList{"a", "b"} << QString() << false
                                                    << QStringList() << QStringList{"a", "b"} << QString();
        // The number goes before the last suffix: "a.tar.gz" becomes "a.tar (2).gz". A name
        // without a suffix gets it at the end, and so does ".profile", whose leading dot does not
        // start a suffix.
        QTest::newRow("same name: numbered, never replaced")
            << QStringList{"x.txt",    "x.txt",    "README",   "README",
                           ".profile", ".profile", "a.tar.gz", "a.tar.gz"}
            << "out" << false << QStringList()
            << QStringList{"out/x.txt",    "out/x (2).txt",    "out/README",   "out/README (2)",
                           "out/.profile", "out/.profile (2)", "out/a.tar.gz", "out/a.tar (2).gz"}
            << QString();
        // The second "x.txt" would become "x (2).txt", but the first file holds that path already,
        // so counting goes on to 3.
        QTest::newRow("a numbered name already taken by another file")
            << QStringList{"x (2).txt", "x.txt", "x.txt"} << "out" << false << QStringList()
            << QStringList{"out/x (2).txt", "out/x.txt", "out/x (3).txt"} << QString();
        // Just the part after the last slash is used: "../../etc/passwd" gives "passwd", which
        // keeps the path under "out".
        QTest::newRow("names from the server stay inside the directory")
            << QStringList{"../../etc/passwd", "/abs/name"} << "out" << false << QStringList()
            << QStringList{"out/passwd", "out/name"} << QString();
        // After the last slash of "a/.." stands "..", which names a directory. The whole plan is
        // refused, including the usable "ok.txt".
        QTest::newRow("a name that cannot be a file name")
            << QStringList{"ok.txt", "a/.."} << "out" << false << QStringList() << QStringList()
            << "error: The stored name \"a/..\" cannot be used as a file name.";
        QTest::newRow("existing file needs --force")
            << QStringList{"r.pdf"} << QString() << false << QStringList{"r.pdf"} << QStringList()
            << "error: r.pdf already exists; use --force to replace it.";
        QTest::newRow("existing file with --force")
            << QStringList{"r.pdf"} << QString() << true << QStringList{"r.pdf"} << QStringList{"r.pdf"}
            << QString();
        // Clashes are gathered into one message; "out/b" is free and is not listed.
        QTest::newRow("several existing files are all named")
            << QStringList{"a", "b", "c"} << "out" << false << QStringList{"out/a", "out/c"} << QStringList()
            << "error: These files exist already; use --force to replace them: out/a, out/c";
        // The trailing "@" tells downloadTargets() to make a link to a target that does not exist.
        // A plain existence check follows the link and reports nothing there, so the link itself
        // has to be looked for.
        QTest::newRow("a dangling link is not replaced without --force")
            << QStringList{"r.pdf"} << QString() << false << QStringList{"r.pdf@"} << QStringList()
            << "error: r.pdf already exists";
        // --force permits replacing a file. A directory at the target path stops the plan all the
        // same.
        QTest::newRow("a directory in the way, even with --force")
            << QStringList{"a", "b"} << "out" << true << QStringList{"out/b/"} << QStringList()
            << "error: out/b is a directory";
        QTest::newRow("several, -o is a file")
            << QStringList{"a", "b"} << "out/file" << false << QStringList{"out/file"} << QStringList()
            << "usage: out/file is not a directory; with several files to download";
        QTest::newRow("several, -o missing") << QStringList{"a", "b"} << "missing" << false << QStringList()
                                             << QStringList() << "usage: missing is not a directory";
        // The trailing slash asks for a directory, so a missing one is a usage error. Without the
        // slash, as in the next row, the path names a file and its missing parent gives an
        // ordinary error.
        QTest::newRow("one file, -o a missing directory")
            << QStringList{"a"} << "missing/" << false << QStringList() << QStringList()
            << "usage: The directory missing/ does not exist.";
        QTest::newRow("one file, -o in a missing directory")
            << QStringList{"a"} << "missing/a" << false << QStringList() << QStringList()
            << "error: Cannot write missing/a: the directory missing does not exist.";
    }

    void downloadTargets() {
        QFETCH(QStringList, names);
        QFETCH(QString, output);
        QFETCH(bool, force);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        for (const QString& path : existing) {
            // The last character picks what is made: "/" a directory, "@" a link with that mark
            // cut off, otherwise an empty file. Paths under "out" rely on init() having created
            // it.
            if (path.endsWith(u'/'))
                QVERIFY(QDir().mkpath(path));
            else if (path.endsWith(u'@'))
                QVERIFY(QFile::link(QStringLiteral("nowhere"), path.chopped(1)));
            else
                Touch(path);
        }
        QStringList result;
        const QString failure = Failure([&] { result = PlanDownloadTargets(Named(names), output, force); });
        if (error.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(result, paths);
        } else {
            // Compares the start of the message, prefix included, so a row may leave out the rest
            // of a long text but still tells "usage" from "error".
            QVERIFY2(failure.startsWith(error), qPrintable(failure));
        }
        // Planning writes nothing.
        QCOMPARE(QDir(QStringLiteral("out"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                     .size(),
                 qsizetype(std::count_if(existing.begin(), existing.end(),
                                         [](const QString& path) { return path.startsWith(u"out/"); })));
    }
};

// A guiless run is enough, as the cases need files and strings but no windows.
QTEST_GUILESS_MAIN(TestCliSelection)
#include "tst_cliselection.moc"
