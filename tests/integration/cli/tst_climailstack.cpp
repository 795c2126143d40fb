// stowbox-cli against the local mail stack, as a user runs it: bob's account, a private settings
// file, exit codes and messages. Everything made here carries a name of this run and goes at the end.
#include "ByteArguments.h"
#include "TMailStack.h"
#include "TScriptedPeer.h"
#include "TestFiles.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/imap/TImapClient.h"
#include "storage/mime/TStoredMessageComposer.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// Drives the stowbox-cli program as a child process against a live mail server and judges each run
// by its exit code, stdout and stderr. The stack's environment is read once into FStack; Settings
// turns it into a settings file, and Cli, Bob and BobBytes pass that file to Started, which runs
// the program to its end, while Interrupted is the separate runner that sends signals. Imap and
// Engine reach the same account without the program, to plant messages, translate folder names and
// clean up. The slots share bob's account, so their folders are told apart by FPrefix plus a
// suffix. The order of the slots matters: folderRoundTrip expects no folder of this run to be
// left.
class TestCliMailStack : public QObject {
    Q_OBJECT

private:
    // Outcome of one run. Status is the exit code, or -1 with an empty Out and "timed out" in Err
    // when the run had to be killed, so a failed check on Status should print Err.
    struct TRun {
        int Status;
        QString Out;
        QString Err;
    };

    // Holds the settings directories, the local files and the download targets, and is the working
    // directory of a run that names none. It is removed with the test object.
    QTemporaryDir FDir;
    // Empty until initTestCase fills it; before that, and for a key the stack does not name, Stack
    // gives an empty string and a port read from it becomes 0.
    QMap<QString, QString> FStack;
    QString FPrefix;      // every folder of this run starts with it
    // Starts as true so that a run failing before the folders have been listed leaves the root
    // folder alone in cleanupTestCase.
    bool FHadRoot = true; // the account had "_SB" before the first login here

    QString Stack(const char* key) const { return FStack.value(QString::fromLatin1(key)); }
    QString User() const { return Stack("MAILSTACK_USER2"); }
    QString Password() const { return Stack("MAILSTACK_PASS2"); }

    // A settings file in a directory of its own (so its user-name file starts absent).
    QString Settings(const QString& name, bool trustStackCa = true) const {
        // A name used again gives the same directory and file, and the values below are written
        // anew. listingCacheSwitches relies on other keys surviving this: it sets ListingCache in
        // one run of Bob and expects the next run, which comes through here again, to obey it.
        QDir(FDir.path()).mkpath(name);
        const QString path = FDir.filePath(name + QStringLiteral("/settings.conf"));
        TConfig config(path);
        config.SetImapServer(Stack("MAILSTACK_HOST"));
        config.SetImapPort(Stack("MAILSTACK_IMAPS_PORT").toInt());
        config.SetImapSSL(true);
        // An empty path leaves the stack's own certificate authority unknown to the program, which
        // is how untrustedCertificate gets its refusal.
        config.SetCaFile(trustStackCa ? Stack("MAILSTACK_CA_FILE") : QString());
        // One connect wait of 10 seconds and one read wait of 30 still fit into the 60 seconds
        // Started allows, so a stuck server shows up as the program's own error before the run is
        // killed.
        config.SetConnectTimeout(10);
        config.SetReadTimeout(30);
        config.SetSMTPServer(Stack("MAILSTACK_HOST"));
        config.SetSMTPPort(Stack("MAILSTACK_SUBMISSION_PORT").toInt());
        config.SetSMTPTLS(true);
        config.SetSMTPRequiresLogin(true);
        config.SetSMTPReuseCredentials(true);
        config.SetDeliveryTimeout(30);
        return path;
    }

    // Adds no --user, so a test can leave the user out and see whether the remembered name is
    // taken, as login does with its second run.
    TRun Cli(const QString& config, QStringList args, const QString& password,
             const QString& workingDirectory = QString()) const {
        // Prepended back to front: the path first, then the option before it, so {"folders"}
        // becomes --config, path, "folders". The global options have to precede the command.
        args.prepend(config);
        args.prepend(QStringLiteral("--config"));
        return Started([&](QProcess& process) { process.start(QStringLiteral(STOWBOX_CLI), args); }, password,
                       workingDirectory);
    }

    // bob, with arguments as bytes, which need not be UTF-8.
    TRun BobBytes(const QList<QByteArray>& args) const {
        // The arguments stay bytes all the way to the program. A QString cannot carry a lone byte
        // such as 0xE9 through to the command line, so Bob is of no use for such names.
        const QList<QByteArray> all{"--config", QFile::encodeName(Settings(QStringLiteral("bob"))), "--user",
                                    User().toUtf8()};
        return Started(
            [&](QProcess& process) {
                StartWithByteArguments(process, QStringLiteral(STOWBOX_CLI), all + args);
            },
            Password());
    }

    // The caller's function only has to start the process it is handed; environment and working
    // directory are set before it is called, because QProcess applies them at the start. Blocks
    // until the program has ended or been killed.
    template <typename TStart>
    TRun Started(TStart start, const QString& password, const QString& workingDirectory = QString()) const {
        // Read afresh for each run, so a variable changed with qputenv in a test reaches the
        // program; listingCacheSwitches redirects XDG_CACHE_HOME this way.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The password travels in the environment and not among the arguments, so a test that
        // finds it in the output knows that the program itself printed it.
        environment.insert(QStringLiteral("STOWBOX_PASSWORD"), password);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory.isEmpty() ? FDir.path() : workingDirectory);
        start(process);
        // Gives the program end of file on stdin, so a question it might ask cannot hold the run
        // until the time limit.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            // Waits for the killed child to be gone; destroying a QProcess that is still running
            // would print a warning and wait there.
            process.waitForFinished();
            return {-1, QString(), QStringLiteral("timed out")};
        }
        // Both streams are read after the end, so they are complete. They are taken as UTF-8,
        // which the checks for names such as "Grüße" depend on.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // bob, with the stack's settings and his own password.
    TRun Bob(const QStringList& args, const QString& workingDirectory = QString()) const {
        // Settings is called for each run and rewrites the connection values, so a test that
        // changes one of those must use Cli with a settings file of its own, as
        // secondCtrlCExitsAtOnce does.
        return Cli(Settings(QStringLiteral("bob")), QStringList{QStringLiteral("--user"), User()} + args,
                   Password(), workingDirectory);
    }

    // A local file of this run, below DIR/files/.
    QString Local(const QString& name) const {
        // Makes the directory but not the file. An empty name gives the directory with its
        // trailing slash, which putsANameThatIsNotUtf8 uses to append raw bytes.
        QDir(FDir.path()).mkpath(QStringLiteral("files"));
        return FDir.filePath(QStringLiteral("files/") + name);
    }

    // A new empty directory of this run.
    QString NewDirectory(const QString& name) const {
        // An existing directory is accepted with what it holds, so the result is empty only if the
        // name was not used before in this run; keep the names distinct, those given to Settings
        // included.
        QDir(FDir.path()).mkpath(name);
        return FDir.filePath(name);
    }

    // A failed check here returns from this helper but not from its caller, which goes on with the
    // test already marked as failed. The file is closed when the helper returns, so the program
    // started next sees all the data.
    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        QCOMPARE(file.write(data), data.size());
    }

    // A connection that bypasses stowbox-cli. Gives null when the login is refused, so callers
    // check it before use; they own the client and close it before the program looks at the same
    // mailbox.
    std::unique_ptr<TImapClient> Imap() const {
        TEndpoint endpoint;
        endpoint.host = Stack("MAILSTACK_HOST");
        endpoint.port = Stack("MAILSTACK_IMAPS_PORT").toUShort();
        endpoint.implicitTls = true;
        endpoint.caFile = Stack("MAILSTACK_CA_FILE");
        endpoint.connectTimeoutSeconds = 10;
        endpoint.readTimeoutSeconds = 30;
        auto imap = std::make_unique<TImapClient>();
        imap->setEndpoint(endpoint);
        if (!imap->connectAndLogin(User(), Password()))
            return nullptr;
        return imap;
    }

    // bob's account in an engine of its own, to read the folders as the server names them.
    std::unique_ptr<TStorageEngine> Engine() const {
        // Each call builds a new engine with the same account and limits as the settings file.
        // Unlike Imap, it speaks of folders as the program does, such as "_SB/name", and
        // ServerMailboxName translates these for a raw append.
        auto engine = std::make_unique<TStorageEngine>();
        TStorageOptions options;
        options.CaFile = Stack("MAILSTACK_CA_FILE");
        options.ConnectTimeout = 10;
        options.ReadTimeout = 30;
        engine->SetOptions(options);
        // The arguments go by position: host, user and password stand twice, followed by the IMAPS
        // port and then the submission port. The compiler would not notice two strings or the two
        // ports being swapped.
        engine->Configure(false, true, Stack("MAILSTACK_HOST"), User(), Password(), Stack("MAILSTACK_HOST"),
                          User(), Password(), Stack("MAILSTACK_IMAPS_PORT").toUShort(),
                          Stack("MAILSTACK_SUBMISSION_PORT").toUShort(), true);
        return engine;
    }

    // A stored-file message as the upload writes it; the cipher is left out, the listing reads
    // only headers and structure. A negative size leaves the size out of the Subject.
    static QByteArray StoredMessage(const QString& user, const QString& name, qint64 size) {
        // A negative size still needs a body and a size in the Subject that can be found and cut
        // out again, so 77 bytes stand in for it. A size of 0 is a real, empty file and keeps its
        // size.
        QByteArray plain(size < 0 ? 77 : size, 'x');
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        const TStoredMessageComposer composer(user, name, plain.size());
        QByteArray message;
        QBuffer sink(&message);
        sink.open(QIODevice::WriteOnly);
        // The function that would encrypt each block does nothing, so the body holds the plain 'x'
        // bytes. Such a message can be listed, moved and recovered by these tests, but none of
        // them downloads it.
        composer.write(
            source, [](char*, qsizetype) {}, sink);
        if (size < 0) {
            // With 77 bytes the text looked for is ",77" and the line end, five characters. It is
            // searched from the Subject on, so the same text in an earlier header is not hit, and
            // 5 - 2 = 3 characters are removed: the line end stays, or the next header would run
            // into the Subject.
            const QByteArray sizeText = ',' + QByteArray::number(plain.size()) + "\r\n";
            const qsizetype subject = message.indexOf("\r\nSubject: ");
            message.remove(message.indexOf(sizeText, subject), sizeText.size() - 2);
        }
        return message;
    }

    // The newline that ends the output would give an empty last entry, so empty parts are dropped:
    // "a\nb\n" gives two lines. Blank lines therefore go unnoticed in comparisons made through
    // this.
    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

    // Runs the CLI until its stderr has shown marker count times, then sends Ctrl-C (SIGINT), with
    // repeat once every tenth of a second until it ends; bounded.
    TRun Interrupted(const QString& config, const QStringList& args, const QByteArray& marker, int count,
                     bool repeat) const {
        // Sets the program up as Started does, but cannot use it: the signal has to be sent while
        // the program runs, and Started returns after the end.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STOWBOX_PASSWORD"), Password());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(FDir.path());
        // --verbose puts the protocol trace on stderr, and the markers the tests wait for, such as
        // "SMTP C: DATA", are lines of that trace.
        process.start(QStringLiteral(STOWBOX_CLI),
                      QStringList{QStringLiteral("--config"), config, QStringLiteral("--user"), User(),
                                  QStringLiteral("--verbose")} +
                          args);
        process.closeWriteChannel();
        QByteArray err;
        QDeadlineTimer deadline(60000);
        // Counts in everything received so far, so a marker split between two reads is still
        // found. The loop also ends when the program does or when the time is up, and the exit
        // code and text then show the test what happened.
        while (err.count(marker) < count && !deadline.hasExpired() &&
               process.state() != QProcess::NotRunning) {
            // This waits for stdout, the current read channel, so stderr may be looked at only
            // when the 100 milliseconds are over. The signal can come that much later than the
            // marker; the transfer being interrupted has to last longer, hence large files in
            // those tests.
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        // Once the CLI has ended its pid reads 0, and kill(0) would interrupt this test's own group.
        const auto interrupt = [&] {
            if (const pid_t pid = pid_t(process.processId()); pid > 0)
                ::kill(pid, SIGINT);
        };
        interrupt();
        // Without repeat this is skipped and the program gets exactly one signal. With it, another
        // follows after each tenth of a second in which the program has not ended, which is how
        // the second Ctrl-C comes about.
        while (repeat && !process.waitForFinished(100) && !deadline.hasExpired())
            interrupt();
        // The state is asked first because waitForFinished also returns false for a process that
        // has already ended, and such a run would be reported as timed out. The wait gets what is
        // left of the 60 seconds shared with the loops above, at least 1 millisecond.
        if (process.state() != QProcess::NotRunning &&
            !process.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            process.kill();
            process.waitForFinished();
            return {-1, QString(), QStringLiteral("timed out")};
        }
        // Added to what the marker loop has collected, not put in its place: the tests count trace
        // lines over the whole run.
        err += process.readAllStandardError();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(err)};
    }

private slots:
    void initTestCase() {
        QString problem;
        // Without a usable stack the whole test fails; it is not skipped.
        if (!TMailStack::Required(problem))
            QFAIL(qPrintable(problem));
        FStack = TMailStack::ReadEnvironment();
        // Eight hexadecimal digits of a new UUID keep runs on the same account apart. The space
        // and the letters outside ASCII make each folder command in this class carry a name that
        // needs quoting and encoding.
        FPrefix = QStringLiteral("cli Grüße ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // Tried once up front, so a stack that refuses bob gives one clear failure before any
        // other slot runs.
        const auto imap = Imap();
        QVERIFY2(imap, "bob cannot log in to the mail stack");
        imap->close();
        // Has to be asked before the program runs for the first time, since its login makes the
        // root folder if it is absent, and the answer would then be yes in any case.
        FHadRoot = Engine()->ListFolders().contains(QStringLiteral("_SB"));
    }

    void cleanupTestCase() {
        // An empty prefix means that initTestCase stopped before making anything. Going on would
        // be harmful: the test below would then match each top folder under "_SB/", the account's
        // own included.
        if (FPrefix.isEmpty())
            return;
        const auto engine = Engine();
        try {
            for (const QString& folder : engine->ListFolders()) {
                // Picks the top folders of this run: "_SB/" + FPrefix + " tree" has one slash and
                // is taken, the same with "/a" has two and goes with its parent. Asking for the
                // inner folders as well could fail once the parent's tree is gone.
                if (folder.startsWith(QStringLiteral("_SB/") + FPrefix) && folder.count(u'/') == 1)
                    engine->DeleteFolderTree(folder);
            }
            // Comes after the folders of this run, which lie inside the root. A root that was
            // there before the run stays.
            if (!FHadRoot) // made by the logins here
                engine->DeleteFolder(QStringLiteral("/"));
        } catch (const std::exception& e) {
            // A cleanup that fails leaves a warning and does not turn passed tests into failures.
            qWarning("cleanup left folders: %s", e.what());
        }
    }

    // An empty password stands for bob's real one, filled in by login. The message keeps its %1
    // for the user name, which is also put in there.
    void login_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ownPassphrase");
        QTest::newRow("good") << QString() << 0 << QString() << false;
        QTest::newRow("own pass phrase") << QString() << 0 << QString() << true;
        // The quote, the backslash and the letter outside ASCII all need care when a password is
        // sent by IMAP. The server has to refuse it with NO, as a wrong password; a command it
        // could not parse would be answered with BAD.
        QTest::newRow("wrong password")
            << "wrong \"pass\" \\ wörd" << 1 << "refused the user name or password of " + QStringLiteral("%1")
            << false;
    }

    void login() {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, ownPassphrase);
        if (password.isEmpty())
            password = Password();
        // The row's name becomes the directory, so each row starts without a remembered user and
        // without the pass phrase of another row.
        const QString config = Settings(QString::fromLatin1(QTest::currentDataTag()));
        if (ownPassphrase)
            TConfig(config).SetContainerPassphrase("a phrase of my own");
        const TRun run = Cli(
            config, {QStringLiteral("--user"), User(), QStringLiteral("--verbose"), QStringLiteral("login")},
            password);
        QVERIFY2(run.Status == status, qPrintable(run.Err));
        // The trace is on here, and the login command passes through it. Together with the next
        // check this shows that the command was traced, but with its password masked.
        QVERIFY2(!run.Err.contains(password) && !run.Out.contains(password), "the password was shown");
        QVERIFY2(run.Err.contains(u"LOGIN ***"), qPrintable(run.Err));
        const TConfig settings(config);
        if (status != 0) {
            QVERIFY2(run.Err.contains(message.arg(User())), qPrintable(run.Err));
            // The server's words, in the trace.
            QVERIFY2(run.Err.contains(QRegularExpression(QStringLiteral("IMAP S: C\\d+ NO "))),
                     qPrintable(run.Err));
            // A refused login must not be remembered, or later commands would use a name that has
            // not been proved to work.
            QCOMPARE(settings.LoadUserName(), QString());
            return;
        }
        // The limit the SMTP server names, and one more line while the shared default pass phrase is
        // in use.
        const QString connected =
            QStringLiteral("Connected to %1 as %2\n").arg(Stack("MAILSTACK_HOST"), User());
        QVERIFY2(run.Out.startsWith(connected), qPrintable(run.Out));
        const QStringList rest = run.Out.mid(connected.size()).split(u'\n', Qt::SkipEmptyParts);
        // Settings gives no MaxMessageSize, so the limit has to come from the server, and the
        // leading [1-9] rejects a limit of 0. loginShowsOwnLimit covers the other source.
        QVERIFY2(!rest.isEmpty() &&
                     QRegularExpression(
                         QStringLiteral("^Message size limit: [1-9][0-9]* bytes \\(the SMTP "
                                        "server's SIZE, less room for the header fields it adds\\)$"))
                         .match(rest.first())
                         .hasMatch(),
                 qPrintable(run.Out));
        // What follows the limit: one line urging a pass phrase of one's own, or no line once the
        // settings have one. The exact counts also catch any new line added to the output of
        // login.
        const QStringList notice = rest.mid(1);
        if (ownPassphrase) {
            QCOMPARE(notice.size(), 0);
        } else {
            QCOMPARE(notice.size(), 1);
            QVERIFY2(notice.first().contains(u"config set ContainerPassphrase"), qPrintable(run.Out));
        }
        QCOMPARE(settings.LoadUserName(), User());
        // The next command logs in as the remembered user; the root exists after a login.
        const TRun folders = Cli(config, {QStringLiteral("folders")}, Password());
        // No --user was given to this run, so success shows that the name stored by login was read
        // back and used.
        QVERIFY2(folders.Status == 0, qPrintable(folders.Err));
        QVERIFY(Lines(folders.Out).contains(QStringLiteral("_SB")));
    }

    // A MaxMessageSize below the server's SIZE is the limit in use.
    void loginShowsOwnLimit() {
        // A settings file of its own keeps the lowered limit away from bob's file, which the
        // uploads in later tests use.
        const QString config = Settings(QStringLiteral("own-limit"));
        TConfig(config).SetMaxMessageSize(500000);
        const TRun run = Cli(config, {QStringLiteral("--user"), User(), QStringLiteral("login")}, Password());
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // The newlines on both sides make this match a whole line, so a limit such as 1500000
        // would not pass for 500000.
        QVERIFY2(run.Out.contains(u"\nMessage size limit: 500000 bytes (the MaxMessageSize setting)\n"),
                 qPrintable(run.Out));
        const TRun shown = Cli(config, {QStringLiteral("config"), QStringLiteral("show")}, Password());
        QVERIFY2(shown.Out.contains(u"\nMaxMessageSize=500000\n"), qPrintable(shown.Out));
    }

    void untrustedCertificate() {
        const TRun run = Cli(Settings(QStringLiteral("no-ca"), false),
                             {QStringLiteral("--user"), User(), QStringLiteral("login")}, Password());
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u"not trusted") && run.Err.contains(u"config set CaFile"),
                 qPrintable(run.Err));
        // The second call to Settings rewrites the same file with the same values. The user name
        // is kept in a file beside it, so the check still sees what the failed login left there.
        QCOMPARE(TConfig(Settings(QStringLiteral("no-ca"), false)).LoadUserName(), QString());
    }

    void folderRoundTrip() {
        const QString base = FPrefix;
        const QString child = base + QStringLiteral("/Ünter ordner");
        // Begins with the old name, so the check after the move compares whole lines: a search of
        // the text for the old name would also find it inside the new one.
        const QString moved = base + QStringLiteral(" neu");
        TRun run = Bob({QStringLiteral("mkdir"), base});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("mkdir"), child});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("folders")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(Lines(run.Out).contains(QStringLiteral("_SB/") + base) &&
                     Lines(run.Out).contains(QStringLiteral("_SB/") + child),
                 qPrintable(run.Out));

        // Renaming the parent has to carry the child along, so "/Ünter ordner" is expected below
        // the new name without a command of its own.
        run = Bob({QStringLiteral("mvdir"), base, moved});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("folders")});
        const QStringList after = Lines(run.Out);
        QVERIFY2(after.contains(QStringLiteral("_SB/") + moved + QStringLiteral("/Ünter ordner")) &&
                     !after.contains(QStringLiteral("_SB/") + base),
                 qPrintable(run.Out));

        // A refused CREATE: the folder and the server's reply are named.
        run = Bob({QStringLiteral("mkdir"), moved});
        QCOMPARE(run.Status, 1);
        // The count of newlines holds the message to a single line, with the server's reply on the
        // same line as the folder.
        QVERIFY2(
            run.Err.contains(QStringLiteral("The folder ") + moved + QStringLiteral(" already exists")) &&
                run.Err.count(u'\n') == 1,
            qPrintable(run.Err));

        // The child goes first, as rmdir refuses a folder that holds others. This call gives the
        // name with "_SB/" and the next one without it, so both spellings are covered.
        run =
            Bob({QStringLiteral("rmdir"), QStringLiteral("_SB/") + moved + QStringLiteral("/Ünter ordner")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("rmdir"), moved});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("folders")});
        // Looks for any folder of this run, not just the two made here. This holds because slots
        // run in the order they are declared and those before this one make no folder; a test that
        // leaves folders behind must come after it.
        QVERIFY2(!run.Out.contains(FPrefix), qPrintable(run.Out));

        run = Bob({QStringLiteral("rmdir"), moved});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(QStringLiteral("The folder ") + moved + QStringLiteral(" does not exist")),
                 qPrintable(run.Err));
    }

    // A folder holding folders goes only with --recursive, and then whole, files included.
    void folderTreeDeletedWhole() {
        const QString base = FPrefix + QStringLiteral(" tree");
        // The parents "/a" and the top itself are not made by a command of their own; mkdir makes
        // the path to the folder it is given.
        for (const QString& folder : {base + QStringLiteral("/a/b"), base + QStringLiteral("/c")}) {
            const TRun made = Bob({QStringLiteral("mkdir"), folder});
            QVERIFY2(made.Status == 0, qPrintable(made.Err));
        }
        Write(Local(QStringLiteral("in tree.txt")), "tree");
        TRun run = Bob({QStringLiteral("put"), Local(QStringLiteral("in tree.txt")), QStringLiteral("--to"),
                        base + QStringLiteral("/a")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));

        // Made only by making folders inside it, the top of the tree may be a placeholder on the
        // server; either way it lists no files and no error.
        run = Bob({QStringLiteral("ls"), base});
        QVERIFY2(run.Status == 0 && run.Out.isEmpty(), qPrintable(run.Err + run.Out));

        run = Bob({QStringLiteral("rmdir"), base});
        QCOMPARE(run.Status, 1);
        // The refusal has to name the folders that would be lost and the option that allows it,
        // and the listing after it shows that nothing was deleted on the way.
        QVERIFY2(run.Err.contains(base + QStringLiteral("/a/b")) &&
                     run.Err.contains(base + QStringLiteral("/c")) && run.Err.contains(u"--recursive"),
                 qPrintable(run.Err));
        QVERIFY(Lines(Bob({QStringLiteral("folders")}).Out)
                    .contains(QStringLiteral("_SB/") + base + QStringLiteral("/a/b")));

        run = Bob({QStringLiteral("rmdir"), QStringLiteral("--recursive"), base});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("folders")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(!run.Out.contains(base), qPrintable(run.Out));
        // The folder "/a" held a file, so its absence shows that the recursive delete reached
        // folders with content as well as empty ones.
        run = Bob({QStringLiteral("ls"), base + QStringLiteral("/a")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(base + QStringLiteral("/a")), qPrintable(run.Err));
    }

    void listing_data() {
        QTest::addColumn<bool>("fullName");
        QTest::newRow("name below the top folder") << false;
        QTest::newRow("full mailbox name") << true;
    }

    void listing() {
        QFETCH(bool, fullName);
        const QString folder = FPrefix + QStringLiteral(" files");
        const QString mailbox = QStringLiteral("_SB/") + folder;
        // Both rows read the same folder, so the first one fills it. Doing it again would fail at
        // mkdir, and further appends would double the listing. The flag is set after the last
        // append, so a half-filled folder does not count as ready.
        static bool filled = false;
        if (!filled) {
            const TRun made = Bob({QStringLiteral("mkdir"), folder});
            QVERIFY2(made.Status == 0, qPrintable(made.Err));
            // A raw append goes past the program's own naming, so the name has to be in the form
            // the server uses, which may differ from "_SB/..." in separator and encoding.
            const QString serverName = Engine()->ServerMailboxName(mailbox);
            const auto imap = Imap();
            QVERIFY(imap);
            const QList<QPair<QString, qint64>> files = {{QStringLiteral("report.pdf"), 1234},
                                                         {QStringLiteral("Straße Ω.txt"), 0},
                                                         {QStringLiteral("no size.bin"), -1},
                                                         {QStringLiteral("bell\a\tand tab.txt"), 5},
                                                         {QStringLiteral("line\nbreak\\.txt"), 3}};
            for (const auto& [name, size] : files)
                QVERIFY(imap->append(serverName, {}, StoredMessage(User(), name, size)).ok());
            imap->close();
            filled = true;
        }
        const TRun run = Bob({QStringLiteral("ls"), fullName ? mailbox : folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // Search order, which is the order of arrival; names from the server never break a line.
        QCOMPARE(Lines(run.Out),
                 (QStringList{QStringLiteral("1234\treport.pdf"), QStringLiteral("0\tStraße Ω.txt"),
                              QStringLiteral("-1\tno size.bin"),
                              QStringLiteral("5\tbell\\u0007\\u0009and tab.txt"),
                              QStringLiteral("3\tline\\u000abreak\\.txt")}));

        // --json: the names exactly, sizes as numbers (null when unknown), dates in ISO 8601.
        const TRun json = Bob({QStringLiteral("ls"), QStringLiteral("--json"), fullName ? mailbox : folder});
        QVERIFY2(json.Status == 0, qPrintable(json.Err));
        QJsonParseError error;
        const QJsonObject document = QJsonDocument::fromJson(json.Out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.Out));
        // The JSON names the mailbox with "_SB/" whichever spelling was asked for, so both rows
        // expect the same value.
        QCOMPARE(document.value(u"folder").toString(), mailbox);
        QStringList names;
        QList<QJsonValue> sizes;
        for (const QJsonValue& file : document.value(u"files").toArray()) {
            names << file[u"name"].toString();
            sizes << file[u"size"];
            QVERIFY2(QDateTime::fromString(file[u"date"].toString(), Qt::ISODate).isValid(),
                     qPrintable(file[u"date"].toString()));
        }
        // Unlike the plain listing, the parsed JSON has to give back the real bell, tab and
        // newline characters.
        QCOMPARE(names, (QStringList{QStringLiteral("report.pdf"), QStringLiteral("Straße Ω.txt"),
                                     QStringLiteral("no size.bin"), QStringLiteral("bell\a\tand tab.txt"),
                                     QStringLiteral("line\nbreak\\.txt")}));
        // The unknown size is compared with a null value. A missing key would read as undefined,
        // which is not equal to null, so the key has to be present.
        QCOMPARE(sizes, (QList<QJsonValue>{1234, 0, QJsonValue(), 5, 3}));

        // This listing does not depend on how the folder was spelled, so one row is enough.
        if (!fullName) {
            const TRun folders = Bob({QStringLiteral("folders"), QStringLiteral("--json")});
            QVERIFY2(folders.Status == 0, qPrintable(folders.Err));
            QVERIFY(QJsonDocument::fromJson(folders.Out.toUtf8())
                        .object()
                        .value(u"folders")
                        .toArray()
                        .contains(QJsonValue(mailbox)));
        }
    }

    // ls keeps the folder's listing in the user's cache directory; --no-cache and the setting
    // ListingCache false list without it.
    void listingCacheSwitches() {
        const QString folder = FPrefix + QStringLiteral(" cached");
        const TRun made = Bob({QStringLiteral("mkdir"), folder});
        QVERIFY2(made.Status == 0, qPrintable(made.Err));
        const auto imap = Imap();
        QVERIFY(imap);
        QVERIFY(imap->append(Engine()->ServerMailboxName(QStringLiteral("_SB/") + folder), {},
                             StoredMessage(User(), QStringLiteral("kept.txt"), 9))
                    .ok());
        imap->close();
        // A cache directory of this test alone starts empty, so the files counted below come from
        // the runs made here.
        const QString home = NewDirectory(QStringLiteral("cache-home"));
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home));
        // Runs however the test ends, also when a check returns early. The variable is put back
        // first, so the last run no longer uses the test's cache. The setting has to be switched
        // on again because it is in bob's settings file, which later tests share. A variable that
        // was unset comes back empty, which counts as unset for XDG directories.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_CACHE_HOME", saved);
            Bob({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ListingCache"),
                 QStringLiteral("true")});
        });
        // Hidden files are counted too, so a leftover temporary file with a leading dot would
        // show. A directory that was not made yet gives an empty list.
        const auto cached = [&] {
            return QDir(home + QStringLiteral("/stowbox")).entryList(QDir::Files | QDir::Hidden);
        };
        const QStringList listed{QStringLiteral("9\tkept.txt")};
        // Has to be the first listing: with the cache directory still empty, any file found
        // afterwards would have been written in spite of --no-cache.
        TRun run = Bob({QStringLiteral("--no-cache"), QStringLiteral("ls"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Out), listed);
        QCOMPARE(cached(), QStringList());
        // The first pass writes the kept listing and the second finds it there. Both must print
        // the same, and the second must not add another file.
        for (int warm = 0; warm < 2; ++warm) {
            run = Bob({QStringLiteral("ls"), folder});
            QVERIFY2(run.Status == 0, qPrintable(run.Err));
            QCOMPARE(Lines(run.Out), listed);
            QCOMPARE(cached().size(), 1);
        }
        // Clears the result of the passes above, so the empty directory expected at the end shows
        // that nothing was written with the setting off.
        QVERIFY(QFile::remove(home + QStringLiteral("/stowbox/") + cached().constFirst()));
        run = Bob({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ListingCache"),
                   QStringLiteral("false")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("ls"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Out), listed);
        QCOMPARE(cached(), QStringList());
    }

    void listingErrors() {
        TRun run = Bob({QStringLiteral("ls"), FPrefix + QStringLiteral(" missing")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(QStringLiteral("The folder ") + FPrefix +
                                  QStringLiteral(" missing does not exist on the server")) &&
                     run.Err.contains(u"stowbox-cli folders"),
                 qPrintable(run.Err));
        // Errors belong on stderr alone, so that a script reading stdout does not take one for a
        // file.
        QVERIFY(run.Out.isEmpty());
        run = Bob({QStringLiteral("ls")}); // the top folder
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
    }

    // put, ls and get as a user runs them: several files at once, names with spaces and letters
    // outside ASCII, an empty file; every download identical to what was put.
    void putListGet_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("smtp") << QStringLiteral("smtp");
        QTest::newRow("append") << QStringLiteral("append");
    }

    void putListGet() {
        QFETCH(QString, method);
        // The method as a user sets it; bob's settings otherwise.
        const QString settings = Settings(QStringLiteral("bob ") + method);
        // Run without a user and with an empty password: changing a setting must work without a
        // login.
        const TRun set =
            Cli(settings,
                {QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("UploadMethod"), method},
                QString());
        QVERIFY2(set.Status == 0, qPrintable(set.Err));
        QCOMPARE(TConfig(settings).UploadMethod(), method);
        // Stands in for Bob, which would use bob's shared settings file and so miss the upload
        // method set above.
        const auto Run = [&](const QStringList& args, const QString& workingDirectory = QString()) {
            return Cli(settings, QStringList{QStringLiteral("--user"), User()} + args, Password(),
                       workingDirectory);
        };
        const QString folder = FPrefix + QStringLiteral(" transfer ") + method;
        // A size one byte above 8 KiB, a name with a comma and letters outside ASCII, and an empty
        // file. The order is used below: files[0] and files[1] are the first two, and the listing
        // is expected in the same order.
        const QList<QPair<QString, QByteArray>> files = {
            {QStringLiteral("plain.bin"), TestBytes(8193, 1)},
            {QStringLiteral("Grüße aus Åre, ß.txt"), TestBytes(57, 2)},
            {QStringLiteral("empty"), QByteArray()}};
        QStringList args{QStringLiteral("put")};
        for (const auto& [name, data] : files) {
            Write(Local(name), data);
            args << Local(name);
        }
        // No mkdir goes before this, so put has to make the folder itself.
        TRun run = Run(args << QStringLiteral("--to") << folder);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(run.Out, QString());
        // stderr is no terminal here: one plain line per stored file.
        QCOMPARE(Lines(run.Err), (QStringList{QStringLiteral("uploaded plain.bin (8193 bytes)"),
                                              QStringLiteral("uploaded Grüße aus Åre, ß.txt (57 bytes)"),
                                              QStringLiteral("uploaded empty (0 bytes)")}));

        run = Run({QStringLiteral("ls"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Out),
                 (QStringList{QStringLiteral("8193\tplain.bin"), QStringLiteral("57\tGrüße aus Åre, ß.txt"),
                              QStringLiteral("0\tempty")}));

        // One NAME: -o is the file; without -o the name in the current directory.
        const QString copy =
            NewDirectory(QStringLiteral("get one ") + method) + QStringLiteral("/copy of plain");
        // The target's name differs from the stored one, so a get that took -o for a directory or
        // ignored it would not leave the file where it is read next.
        run = Run({QStringLiteral("get"), QStringLiteral("plain.bin"), QStringLiteral("--from"), folder,
                   QStringLiteral("-o"), copy});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(ReadAll(copy), files[0].second);
        QCOMPARE(Lines(run.Err), QStringList{QStringLiteral("downloaded plain.bin -> ") + copy});
        const QString here = NewDirectory(QStringLiteral("get here ") + method);
        run = Run({QStringLiteral("get"), files[1].first, QStringLiteral("--from"), folder}, here);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(ReadAll(here + u'/' + files[1].first), files[1].second);

        // Several NAMEs: -o is the directory.
        const QString several = NewDirectory(QStringLiteral("get several ") + method);
        // The names are given in another order than they were stored, and the folder with its
        // "_SB/", so neither may influence which content ends up under which name.
        run =
            Run({QStringLiteral("get"), QStringLiteral("empty"), QStringLiteral("plain.bin"), files[1].first,
                 QStringLiteral("--from"), QStringLiteral("_SB/") + folder, QStringLiteral("-o"), several});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        for (const auto& [name, data] : files)
            QCOMPARE(ReadAll(several + u'/' + name), data);
        // Exactly the three files, hidden ones counted, so a temporary file left by a download
        // would make this fail.
        QCOMPARE(QDir(several).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(3)); // no leftovers
    }

    // A local name that is not UTF-8 is stored under its readable name (each such byte as its
    // Latin-1 letter) and comes back under that name.
    void putsANameThatIsNotUtf8() {
        const QString folder = FPrefix + QStringLiteral(" latin-1");
        // The directory is encoded by Qt and the rest appended as raw bytes: 0xE9 and 0xE0 are "é"
        // and "à" in Latin-1, but not valid UTF-8 where they stand. The space after each also ends
        // the hexadecimal escape, which would otherwise take in a following letter such as "a".
        const QByteArray local = QFile::encodeName(Local(QString())) + "caf\xe9 \xe0 la carte.txt";
        const QByteArray data = TestBytes(300, 7);
        // Made and removed with system calls on bytes, because QFile takes its name as a QString,
        // which cannot hold these bytes unchanged.
        const int fd = ::open(local.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
        TRun run = BobBytes({"put", local, "--to", folder.toUtf8()});
        ::unlink(local.constData());
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // Each stray byte becomes the character of the same number, so 0xE9 is stored as U+00E9.
        // From here on the name is ordinary text, and Bob can be used again.
        const QString stored = QStringLiteral("caf\u00e9 \u00e0 la carte.txt");
        QCOMPARE(Lines(run.Err), QStringList{QStringLiteral("uploaded %1 (300 bytes)").arg(stored)});
        run = Bob({QStringLiteral("ls"), folder});
        QCOMPARE(Lines(run.Out), QStringList{QStringLiteral("300\t") + stored});
        const QString here = NewDirectory(QStringLiteral("get latin-1"));
        run = Bob({QStringLiteral("get"), stored, QStringLiteral("--from"), folder}, here);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(ReadAll(here + u'/' + stored), data);
    }

    // An upload left in Inbox (as a killed put leaves it) is listed by inbox and filed by recover.
    void inboxAndRecover() {
        // Inbox is shared with whatever else the account receives, so the name carries the prefix
        // of this run and the output is filtered by it.
        const QString name = FPrefix + QStringLiteral(" stranded.txt");
        const QString folder = FPrefix + QStringLiteral(" recovered");
        {
            const auto imap = Imap();
            QVERIFY(imap);
            QVERIFY(imap->append(QStringLiteral("INBOX"), {}, StoredMessage(User(), name, 42)).ok());
            imap->close();
        }
        TRun run = Bob({QStringLiteral("inbox")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        const QStringList mine = Lines(run.Out).filter(name);
        QCOMPARE(mine.size(), 1);
        // A line is size, name and time, separated by tabs, such as 42, the name, and a time in
        // the form 2000-01-31 12:00:00. The name is escaped because its dot would otherwise match
        // any character.
        QVERIFY2(QRegularExpression(QStringLiteral("^42\t") + QRegularExpression::escape(name) +
                                    QStringLiteral("\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                     .match(mine.first())
                     .hasMatch(),
                 qPrintable(mine.first()));
        run = Bob({QStringLiteral("inbox"), QStringLiteral("--json")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        bool listed = false;
        // Other messages may be listed as well, so it is enough that one entry matches in name,
        // size and date. The trailing Z says that the date is given in UTC, unlike the plain
        // listing, which names no zone.
        for (const QJsonValue& file :
             QJsonDocument::fromJson(run.Out.toUtf8()).object().value(u"files").toArray())
            listed = listed || (file[u"name"] == QJsonValue(name) && file[u"size"] == QJsonValue(42) &&
                                file[u"date"].toString().endsWith(u'Z'));
        QVERIFY2(listed, qPrintable(run.Out));

        run = Bob({QStringLiteral("recover"), name});
        // A command line that is incomplete ends with 2, while a command that was understood and
        // then failed ends with 1, as elsewhere in these tests.
        QCOMPARE(run.Status, 2); // --to is needed
        run = Bob({QStringLiteral("recover"), name, QStringLiteral("--to"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Err),
                 QStringList{QStringLiteral("recovered %1 (42 bytes) into _SB/%2").arg(name, folder)});
        run = Bob({QStringLiteral("ls"), folder});
        QCOMPARE(Lines(run.Out), QStringList{QStringLiteral("42\t") + name});
        // Recovering has to move the message: were it only copied, it would still be listed in
        // Inbox and could be filed twice.
        QVERIFY(Lines(Bob({QStringLiteral("inbox")}).Out).filter(name).isEmpty());
    }

    // Names in Inbox come from whoever wrote the message: inbox shows them as ls does, controls
    // and escape-like text visible, each told apart from the other.
    void inboxShowsNamesVisibly() {
        // One name holds the real character U+202E, which reverses the direction of the text after
        // it; the other holds the six typed characters that are used to display it. Shown
        // carelessly, both would look the same.
        const QString control = FPrefix + QStringLiteral(" rtl") + QChar(0x202e) + QStringLiteral("txt.exe");
        const QString typed = FPrefix + QStringLiteral(" rtl\\u202etxt.exe");
        {
            const auto imap = Imap();
            QVERIFY(imap);
            for (const QString& name : {control, typed})
                QVERIFY(imap->append(QStringLiteral("INBOX"), {}, StoredMessage(User(), name, 7)).ok());
            imap->close();
        }
        const TRun run = Bob({QStringLiteral("inbox")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY2(!run.Out.contains(QChar(0x202e)), qPrintable(run.Out));
        QCOMPARE(Lines(run.Out).filter(FPrefix + QStringLiteral(" rtl\\u202etxt.exe\t")).size(), 1);
        QCOMPARE(Lines(run.Out).filter(FPrefix + QStringLiteral(" rtl\\u005cu202etxt.exe\t")).size(), 1);
        // Takes the real names, not the displayed ones. It also empties Inbox of these two
        // messages, which cleanupTestCase would not do, as it deletes folders only.
        QVERIFY2(Bob({QStringLiteral("recover"), control, typed, QStringLiteral("--to"),
                      FPrefix + QStringLiteral(" rtl")})
                         .Status == 0,
                 "the names are recovered by their real text");
    }

    // get never replaces a local file unless told to, and then only with the whole new file;
    // when one target is in the way, nothing at all is downloaded.
    void getKeepsExistingFiles() {
        const QString folder = FPrefix + QStringLiteral(" keep");
        Write(Local(QStringLiteral("k1.txt")), "new one");
        Write(Local(QStringLiteral("k2.txt")), "new two");
        TRun run = Bob({QStringLiteral("put"), Local(QStringLiteral("k1.txt")),
                        Local(QStringLiteral("k2.txt")), QStringLiteral("--to"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));

        const QString target = NewDirectory(QStringLiteral("keep"));
        // Only the second target exists. The first name asked for is free, so a get that checked
        // each file just before fetching it would already have written k1.txt by the time it met
        // this one.
        Write(target + QStringLiteral("/k2.txt"), "the user's own");
        const QStringList get{QStringLiteral("get"),
                              QStringLiteral("k1.txt"),
                              QStringLiteral("k2.txt"),
                              QStringLiteral("--from"),
                              folder,
                              QStringLiteral("-o"),
                              target};
        run = Bob(get);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(target + QStringLiteral("/k2.txt")) && run.Err.contains(u"--force"),
                 qPrintable(run.Err));
        QCOMPARE(ReadAll(target + QStringLiteral("/k2.txt")), QByteArray("the user's own"));
        QVERIFY2(!QFile::exists(target + QStringLiteral("/k1.txt")), "a file was fetched before the check");

        // Copies the argument list before adding to it, as the original is const. Both files must
        // now be there with the stored content.
        run = Bob(QStringList(get) << QStringLiteral("--force"));
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(ReadAll(target + QStringLiteral("/k1.txt")), QByteArray("new one"));
        QCOMPARE(ReadAll(target + QStringLiteral("/k2.txt")), QByteArray("new two"));
    }

    // Two puts of one name keep both files: the NAME then stands for both, only --all acts on
    // them, and nothing happens before that is settled.
    void ambiguousName() {
        const QString folder = FPrefix + QStringLiteral(" twice");
        const QString path = Local(QStringLiteral("same name.txt"));
        // The contents differ in length, 5 and 10 bytes, so the message about the name can tell
        // them apart and the downloads show which file came first.
        for (const QByteArray& data : {QByteArray("first"), QByteArray("the second")}) {
            Write(path, data);
            const TRun run = Bob({QStringLiteral("put"), path, QStringLiteral("--to"), folder});
            QVERIFY2(run.Status == 0, qPrintable(run.Err));
        }
        const QString target = NewDirectory(QStringLiteral("twice"));
        // Reading and deleting follow the same rule: a name that fits two files is refused, with
        // the sizes and the way out in the message. That get left the directory empty is checked
        // after the loop; that rm deleted nothing shows in the get with --all.
        for (const char* command : {"get", "rm"}) {
            const TRun run = Bob({QString::fromLatin1(command), QStringLiteral("same name.txt"),
                                  QStringLiteral("--from"), folder},
                                 target);
            QCOMPARE(run.Status, 1);
            QVERIFY2(
                run.Err.contains(QStringLiteral("2 stored files are named \"same name.txt\" in \"_SB/%1\": "
                                                "5 bytes, 10 bytes; use --all")
                                     .arg(folder)),
                qPrintable(run.Err));
        }
        QVERIFY(QDir(target).isEmpty());

        TRun run = Bob({QStringLiteral("get"), QStringLiteral("same name.txt"), QStringLiteral("--all"),
                        QStringLiteral("--from"), folder},
                       target);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // The file stored first keeps the name and the next gets a number before its extension, so
        // neither overwrites the other.
        QCOMPARE(ReadAll(target + QStringLiteral("/same name.txt")), QByteArray("first"));
        QCOMPARE(ReadAll(target + QStringLiteral("/same name (2).txt")), QByteArray("the second"));

        run = Bob({QStringLiteral("rm"), QStringLiteral("same name.txt"), QStringLiteral("--all"),
                   QStringLiteral("--from"), folder});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("ls"), folder});
        QVERIFY2(run.Status == 0 && run.Out.isEmpty(), qPrintable(run.Out + run.Err));
    }

    void removeAndMove() {
        const QString source = FPrefix + QStringLiteral(" from");
        const QString destination = FPrefix + QStringLiteral(" to/Ünter");
        Write(Local(QStringLiteral("stays.txt")), "stays");
        Write(Local(QStringLiteral("moves.txt")), TestBytes(1000, 3));
        Write(Local(QStringLiteral("goes.txt")), "goes");
        TRun run = Bob({QStringLiteral("put"), Local(QStringLiteral("stays.txt")),
                        Local(QStringLiteral("moves.txt")), Local(QStringLiteral("goes.txt")),
                        QStringLiteral("--to"), source});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));

        // Errors name what is missing, and change nothing.
        run = Bob({QStringLiteral("mv"), QStringLiteral("moves.txt"), QStringLiteral("--from"), source,
                   QStringLiteral("--to"), destination});
        // Unlike put and recover, mv does not make its destination, so the folder is missing until
        // the mkdir further down.
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(QStringLiteral("_SB/") + destination), qPrintable(run.Err));
        // One of the two names exists. The three lines counted in the listing afterwards show that
        // goes.txt was not deleted before the missing name was noticed, and that the refused mv
        // took nothing away.
        run = Bob({QStringLiteral("rm"), QStringLiteral("goes.txt"), QStringLiteral("gone.txt"),
                   QStringLiteral("--from"), source});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(
                     QStringLiteral("No stored file is named \"gone.txt\" in \"_SB/%1\"").arg(source)),
                 qPrintable(run.Err));
        run = Bob({QStringLiteral("ls"), source});
        QCOMPARE(Lines(run.Out).size(), 3);

        run = Bob({QStringLiteral("mkdir"), destination});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Bob({QStringLiteral("mv"), QStringLiteral("moves.txt"), QStringLiteral("--from"), source,
                   QStringLiteral("--to"), destination});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Err),
                 QStringList{QStringLiteral("moved moves.txt (1000 bytes) to _SB/") + destination});
        run = Bob({QStringLiteral("rm"), QStringLiteral("goes.txt"), QStringLiteral("--from"), source});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Lines(run.Err), QStringList{QStringLiteral("deleted goes.txt (4 bytes)")});

        run = Bob({QStringLiteral("ls"), source});
        QCOMPARE(Lines(run.Out), QStringList{QStringLiteral("5\tstays.txt")});
        run = Bob({QStringLiteral("ls"), destination});
        QCOMPARE(Lines(run.Out), QStringList{QStringLiteral("1000\tmoves.txt")});
        // The listing shows only name and size; fetching the file from its new folder proves that
        // the content came through the move unchanged.
        const QString copy = NewDirectory(QStringLiteral("moved")) + QStringLiteral("/moves.txt");
        run = Bob({QStringLiteral("get"), QStringLiteral("moves.txt"), QStringLiteral("--from"), destination,
                   QStringLiteral("-o"), copy});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(ReadAll(copy), TestBytes(1000, 3));
    }

    // Ctrl-C while the second file's message is on its way: the first is filed, the second never
    // delivered, and the command says so and exits 130.
    void ctrlCDuringDataFilesWhatWasDelivered() {
        const QString folder = FPrefix + QStringLiteral(" ctrl-c");
        Write(Local(QStringLiteral("before.txt")), "filed anyway");
        // 64 << 20 is 67108864 bytes, enough to keep the transfer going when the signal arrives
        // shortly after the marker.
        WriteTestFile(FDir.filePath(QStringLiteral("files")), QStringLiteral("huge.bin"), 64 << 20);
        // Each message has a DATA command of its own, so the second marker means that before.txt
        // has been handed over and huge.bin is on its way.
        const TRun run = Interrupted(Settings(QStringLiteral("bob")),
                                     {QStringLiteral("put"), Local(QStringLiteral("before.txt")),
                                      Local(QStringLiteral("huge.bin")), QStringLiteral("--to"), folder},
                                     "SMTP C: DATA", 2, false);
        // 128 plus the number of SIGINT, 2, the usual exit code of a program ended by Ctrl-C.
        QCOMPARE(run.Status, 130);
        QVERIFY2(run.Err.contains(QStringLiteral("before.txt: stored in \"%1\"").arg(folder)),
                 qPrintable(run.Err));
        QVERIFY2(run.Err.contains(QStringLiteral("huge.bin: not sent")), qPrintable(run.Err));
        // A line with a single dot ends a message in SMTP. Without one for huge.bin the server has
        // not been given a complete message and has nothing to deliver.
        QCOMPARE(run.Err.count(QStringLiteral("SMTP C: .\n")), qsizetype(1)); // the first message's only
        const TRun listed = Bob({QStringLiteral("ls"), folder});
        // "filed anyway" has 12 bytes. Being listed in the folder means that the program still
        // filed the delivered file after the interrupt.
        QCOMPARE(Lines(listed.Out), QStringList{QStringLiteral("12\tbefore.txt")});
    }

    // By APPEND a large file goes in a command of its own: Ctrl-C breaks that one off, so the
    // server stores nothing of it, while the small file before it is stored; nothing is in Inbox.
    void ctrlCDuringAppendStoresWhatWasComplete() {
        const QString folder = FPrefix + QStringLiteral(" ctrl-c append");
        // The upload method is changed here, so the test needs a settings file of its own; bob's
        // would carry the change into later tests.
        const QString config = Settings(QStringLiteral("bob ctrl-c append"));
        TConfig(config).SetUploadMethod(QStringLiteral("append"));
        Write(Local(QStringLiteral("small.txt")), "stored before the large");
        WriteTestFile(FDir.filePath(QStringLiteral("files")), QStringLiteral("large.bin"), 64 << 20);
        // The second APPEND in the trace is the large file's, so the small one's command comes
        // before the interrupt. One signal is enough, as the program is expected to end in order.
        const TRun run = Interrupted(config,
                                     {QStringLiteral("put"), Local(QStringLiteral("small.txt")),
                                      Local(QStringLiteral("large.bin")), QStringLiteral("--to"), folder},
                                     " APPEND ", 2, false);
        QCOMPARE(run.Status, 130);
        // The trace can be long, so a failure prints just its last 500 characters, where the
        // summary of the interrupted command stands.
        QVERIFY2(run.Err.contains(QStringLiteral("small.txt: stored in \"%1\"").arg(folder)),
                 qPrintable(run.Err.right(500)));
        QVERIFY2(run.Err.contains(u"large.bin: not stored"), qPrintable(run.Err.right(500)));
        QVERIFY2(run.Err.contains(u"APPEND aborted>"), qPrintable(run.Err.right(500)));
        // Shows that the setting took effect: a put that fell back to sending mail would have left
        // SMTP lines in the trace.
        QVERIFY2(!run.Err.contains(u"SMTP"), qPrintable(run.Err.right(500)));
        const TRun listed = Bob({QStringLiteral("ls"), folder});
        QCOMPARE(Lines(listed.Out), QStringList{QStringLiteral("23\tsmall.txt")});
    }

    // A second Ctrl-C while the server is silent ends at once, saying what may wait in Inbox.
    void secondCtrlCExitsAtOnce() {
        // A peer that follows a script: S lines are what it sends, C lines what it expects, and C~
        // lines the same as a pattern. After the message data it gives no reply, so the program is
        // left waiting for an answer that does not come.
        TScriptedPeer smtp(QStringLiteral("S: 220 peer ESMTP\nC~ EHLO \\S+\nS: 250 peer\nC: RSET\nS: 250 ok\n"
                                          "C~ MAIL FROM:<.*>\nS: 250 ok\nC~ RCPT TO:<.*>\nS: 250 ok\n"
                                          "C: DATA\nS: 354 go ahead\ndata\nsilent\n"));
        const QString config = Settings(QStringLiteral("silent smtp"));
        {
            // Only the SMTP side is turned to the peer, which speaks neither TLS nor login; the
            // IMAP values still lead to the stack. The block ends the life of this object before
            // the program opens the same file.
            TConfig settings(config);
            settings.SetSMTPServer(QStringLiteral("127.0.0.1"));
            settings.SetSMTPPort(smtp.port());
            settings.SetSMTPTLS(false);
            settings.SetSMTPRequiresLogin(false);
        }
        Write(Local(QStringLiteral("waits.txt")), "on its way");
        // The marker is the dot that ends the message, so the file has been sent whole and just
        // the reply is missing. The program cannot know whether it arrived, and the text checked
        // below has to say so.
        const TRun run = Interrupted(config,
                                     {QStringLiteral("put"), Local(QStringLiteral("waits.txt")),
                                      QStringLiteral("--to"), FPrefix + QStringLiteral(" silent")},
                                     "SMTP C: .", 1, true);
        QCOMPARE(run.Status, 130);
        // Compared with the end of stderr, since the verbose trace comes before it; after this
        // message nothing more may be printed.
        QVERIFY2(
            run.Err.endsWith(QStringLiteral(
                "stowbox-cli: interrupted. Nothing delivered waits in Inbox. \"waits.txt\" was on its way; "
                "if it arrived, it waits there too. stowbox-cli inbox lists them, stowbox-cli recover files "
                "them.\n")),
            qPrintable(run.Err));
    }

    void quietPut() {
        const QString folder = FPrefix + QStringLiteral(" quiet");
        Write(Local(QStringLiteral("quiet.txt")), "shh");
        TRun run = Bob({QStringLiteral("--quiet"), QStringLiteral("put"), Local(QStringLiteral("quiet.txt")),
                        QStringLiteral("--to"), folder});
        QCOMPARE(run.Status, 0);
        // --quiet silences the line that put otherwise writes for each stored file, so the listing
        // after it is what proves that the upload took place.
        QCOMPARE(run.Out, QString());
        QCOMPARE(run.Err, QString());
        run = Bob({QStringLiteral("ls"), folder});
        QCOMPARE(Lines(run.Out), QStringList{QStringLiteral("3\tquiet.txt")});
    }
};

// Gives the test a main without a GUI application, so it needs no display. The moc file included
// below is required because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliMailStack)
#include "tst_climailstack.moc"
