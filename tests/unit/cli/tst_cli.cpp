/*
 * Runs stowbox-cli as a child process and checks its exit status, its output and the files it
 * leaves. The helpers all end in Started(), which builds the environment, feeds standard input and
 * returns a TRun. Tests that need a server start a TScriptedPeer, put its port into a settings
 * file with ServerSettings(), run the command and then ask the peer what went wrong. Tests that
 * use Cli() share one settings file in one temporary directory, so what one of them sets is still
 * there for the next; tests that need a known state use a settings file of their own.
 */
#include "BuildSettings.h"
#include "ByteArguments.h"
#include "TScriptedPeer.h"
#include "crypto/Container.h"
#include "settings/UConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A session bus that counts who connects and hangs up on each at once: a desktop keychain behind
// it then answers nothing, and a command goes on with the secrets in the settings file.
class TCountingBus {
public:
    // Each step that fails returns early and leaves FListening false, which the test checks before
    // it relies on the count. A socket file left at the path is removed first, since bind()
    // refuses an existing one.
    explicit TCountingBus(const QString& path) : FPath(path) {
        QFile::remove(path);
        FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The name has to fit with a zero byte after it, hence >= and not >. Where sun_path has
        // 108 bytes, as on Linux, 107 are the most a path may take.
        if (FListener < 0 || size_t(name.size()) >= sizeof(address.sun_path))
            return;
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(FListener, 8) != 0)
            return;
        FListening = true;
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd ready{FListener, POLLIN, 0};
                // Waits at most 50 ms at a time, so the thread soon sees FStop after the
                // destructor sets it.
                if (poll(&ready, 1, 50) <= 0)
                    continue;
                const int client = accept(FListener, nullptr, nullptr);
                if (client >= 0) {
                    // Counted before the hang-up, so a client that has noticed the closed
                    // connection is already in the count.
                    ++FConnections;
                    close(client);
                }
            }
        });
    }
    // The thread is joined before the descriptor is closed, so it cannot poll a closed number or
    // one that the process has used again for something else.
    ~TCountingBus() {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        if (FListener >= 0)
            close(FListener);
        QFile::remove(FPath);
    }
    bool Listening() const { return FListening; }
    QString Address() const { return QStringLiteral("unix:path=") + FPath; }
    int Connections() const { return FConnections; }

private:
    QString FPath;
    int FListener = -1;
    bool FListening = false;
    std::atomic<bool> FStop = false;
    std::atomic<int> FConnections = 0;
    std::thread FThread;
};

// stowbox-cli as a user runs it: a private settings file, real files, exit codes and messages.
class TestCli : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the run and removed with its contents at the end. Tests therefore
    // pick file names of their own or clear leftovers first.
    QTemporaryDir FDir;

    // The result of one command. Status is -1 when the command did not finish in time, a value
    // that none of the tests expects.
    struct TRun {
        int Status;
        QString Out;
        QString Err;
    };

    // Uses the shared settings.conf, so a value stored by "config set" in one test is still in
    // force in the tests that run after it.
    TRun Cli(QStringList args, const QByteArray& input = QByteArray()) const {
        return CliWith(FDir.filePath(QStringLiteral("settings.conf")), args, input);
    }

    // The caller's environment without a password, plus extra.
    static TRun CliWith(const QString& configFile, QStringList args, const QByteArray& input = QByteArray(),
                        const QStringList& extra = QStringList()) {
        // Prepended in reverse, which gives "--config FILE" followed by the arguments: options for
        // the whole program stand before the command.
        args.prepend(configFile);
        args.prepend(QStringLiteral("--config"));
        return Started(
            configFile, [&](QProcess& process) { process.start(QStringLiteral(STOWBOX_CLI), args); }, input,
            extra);
    }

    // Arguments as bytes, which need not be UTF-8.
    TRun CliBytes(const QList<QByteArray>& args) const {
        // A QStringList could not carry a byte such as 0xE9 that is not valid UTF-8, so these
        // arguments bypass QProcess's own conversion.
        const QString configFile = FDir.filePath(QStringLiteral("settings.conf"));
        return Started(configFile, [&](QProcess& process) {
            StartWithByteArguments(process, QStringLiteral(STOWBOX_CLI),
                                   QList<QByteArray>{"--config", QFile::encodeName(configFile)} + args);
        });
    }

    // start receives the prepared process and launches it, which lets CliWith() and CliBytes()
    // differ in how arguments are passed while environment, input and time-out stay the same.
    template <typename TStart>
    static TRun Started(const QString& configFile, TStart start, const QByteArray& input = QByteArray(),
                        const QStringList& extra = QStringList()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A password in the environment of whoever runs the tests would hide the errors about a
        // missing one.
        environment.remove(QStringLiteral("STOWBOX_PASSWORD"));
        // No session bus, so no desktop keychain: secrets stay in the test's settings file.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // A D-Bus client without an address may look for a socket named "bus" in this directory.
        // Pointing it at the settings file's directory keeps the desktop's real bus out of reach.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(configFile).absolutePath());
        // Applied last, so a test can put back what was removed above, as keychainOnlyForSecrets()
        // does with the bus address. The pair is cut at its first "=": "A=b=c" sets A to "b=c".
        for (const QString& pair : extra)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QProcess process;
        process.setProcessEnvironment(environment);
        start(process);
        process.write(input);
        // The end of input lets a command that reads a secret from standard input go on. Standard
        // input is a pipe here, not a terminal, so there is nobody to prompt.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("timed out")};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QString Path(const char* name) const { return FDir.filePath(QString::fromUtf8(name)); }

    // A settings file of its own in DIR/name/ (so its user-name file is fresh) for a plain IMAP
    // server on 127.0.0.1:port.
    QString ServerSettings(const QString& name, quint16 port) const {
        // The TConfig object is gone when the path is returned, so the command started afterwards
        // does not share the file with a live writer in this process.
        QDir(FDir.path()).mkpath(name);
        const QString path = FDir.filePath(name + QStringLiteral("/settings.conf"));
        TConfig config(path);
        config.SetImapServer(QStringLiteral("127.0.0.1"));
        config.SetImapPort(port);
        config.SetImapSSL(false);
        config.SetConnectTimeout(5);
        config.SetReadTimeout(5);
        return path;
    }

    // A port on 127.0.0.1 where nothing listens (a moment ago something did).
    static quint16 ClosedPort() {
        // The system picks a free port and the server gives it up again on return. Connections to
        // it are then refused at once, unless another process takes the same port in between.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    // QVERIFY returns from this helper, not from its caller: a failed open marks the test as
    // failed, but the test goes on to its next line.
    static void Write(const QString& path, const QByteArray& data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    static QByteArray Read(const QString& path) {
        QFile file(path);
        // The marker makes a comparison with a missing file fail with a readable text; an empty
        // array could be mistaken for an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void encryptDecryptRoundTrip() {
        // The phrase has 25 bytes, so 330 copies make 8250, cut to 8193.
        const QByteArray plain = QByteArray("report body, 8193 bytes: ").repeated(330).left(8193);
        Write(Path("report.txt"), plain);
        TRun run = Cli({QStringLiteral("encrypt"), Path("report.txt")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        const QByteArray container = Read(Path("report.txt.crp"));
        // The default format adds nothing to the length, so size alone cannot show that anything
        // was encrypted; the next line does that.
        QCOMPARE(container.size(), plain.size());
        QVERIFY(container != plain);

        // Without this, decrypt would find its output in place and refuse to run without --force.
        QFile::remove(Path("report.txt"));
        run = Cli({QStringLiteral("decrypt"), Path("report.txt.crp")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Read(Path("report.txt")), plain);
    }

    void bothFormatsRoundTrip_data() {
        QTest::addColumn<QStringList>("encryptArgs");
        QTest::addColumn<QString>("setting"); // ContainerFormat; empty: left as it is
        QTest::addColumn<qsizetype>("containerSize");
        // Format 1 keeps the length at 70000. Format 2 adds 58 bytes and twice 17 for a text of
        // this size, which makes 70092. Either may be chosen by the option or by the
        // ContainerFormat setting.
        const qsizetype plain = 70000;
        QTest::newRow("default") << QStringList() << QString() << plain;
        QTest::newRow("--format 1") << QStringList{QStringLiteral("--format"), QStringLiteral("1")}
                                    << QString() << plain;
        QTest::newRow("--format 2") << QStringList{QStringLiteral("--format"), QStringLiteral("2")}
                                    << QString() << qsizetype(58 + plain + 2 * 17);
        QTest::newRow("setting 2") << QStringList() << QStringLiteral("2") << qsizetype(58 + plain + 2 * 17);
    }

    void bothFormatsRoundTrip() {
        QFETCH(QStringList, encryptArgs);
        QFETCH(QString, setting);
        QFETCH(qsizetype, containerSize);
        const QString config = FDir.filePath(QStringLiteral("formats.conf"));
        // Starts every row from default settings; the ContainerFormat stored by one row would
        // otherwise decide the format of the next.
        QFile::remove(config);
        if (!setting.isEmpty())
            QCOMPARE(CliWith(config, {QStringLiteral("config"), QStringLiteral("set"),
                                      QStringLiteral("ContainerFormat"), setting})
                         .Status,
                     0);
        const QByteArray plain = QByteArray("x").repeated(70000);
        Write(Path("f.txt"), plain);
        TRun run =
            CliWith(config, QStringList{QStringLiteral("encrypt"), Path("f.txt"), QStringLiteral("--force")} +
                                encryptArgs);
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Read(Path("f.txt.crp")).size(), containerSize);
        // Either format reads back whatever the setting, told apart by its header.
        run = CliWith(config, {QStringLiteral("--verbose"), QStringLiteral("decrypt"), Path("f.txt.crp"),
                               QStringLiteral("-o"), Path("f.out"), QStringLiteral("--force"),
                               QStringLiteral("--format"), QStringLiteral("1")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(Read(Path("f.out")), plain);
        // The expected format follows from the size: a container as long as the plain text is
        // format 1. The decrypt call passes --format 1 in all rows, so the format 2 rows also show
        // that this option does not stop a format 2 container from being read.
        QVERIFY2(run.Err.contains(containerSize == plain.size() ? u"format 1" : u"format 2"),
                 qPrintable(run.Err));
        QVERIFY2(run.Err.contains(u"shared default pass phrase"), qPrintable(run.Err));
    }

    // Nothing is written for a container that does not verify, and an old output stays.
    void damagedFormat2IsRefused_data() {
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<QStringList>("decryptArgs");
        QTest::addColumn<QString>("message");
        // The flipped byte lies behind the first 58 bytes of the container, and the failure is
        // reported as damage or a wrong pass phrase, since the command cannot tell the two apart.
        QTest::newRow("chunk byte") << qsizetype(100) << QStringList()
                                    << QStringLiteral("damaged or encrypted with another pass phrase");
        // With byte 1 changed the header no longer marks the file as format 2, so the demand made
        // by --format 2 fails with another message than damage further on.
        QTest::newRow("tag byte, format 2 expected")
            << qsizetype(1) << QStringList{QStringLiteral("--format"), QStringLiteral("2")}
            << QStringLiteral("not a format-2 container");
    }

    void damagedFormat2IsRefused() {
        QFETCH(qsizetype, offset);
        QFETCH(QStringList, decryptArgs);
        QFETCH(QString, message);
        Write(Path("d.txt"), QByteArray("some text").repeated(100));
        QCOMPARE(Cli({QStringLiteral("encrypt"), Path("d.txt"), QStringLiteral("--format"),
                      QStringLiteral("2"), QStringLiteral("--force")})
                     .Status,
                 0);
        QByteArray container = Read(Path("d.txt.crp"));
        // Exclusive or with 0x20 turns over one bit, so the byte is sure to change whatever it
        // was.
        container[offset] = char(container[offset] ^ 0x20);
        Write(Path("d.txt.crp"), container);
        // With the plain file gone, the check below that it does not exist proves that decrypt
        // wrote nothing.
        QFile::remove(Path("d.txt"));
        TRun run = Cli(QStringList{QStringLiteral("decrypt"), Path("d.txt.crp")} + decryptArgs);
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        QVERIFY(!QFile::exists(Path("d.txt")));
        // The second run allows overwriting, the case in which a careless order of steps would
        // destroy the old file before the container is verified.
        Write(Path("d.txt"), "old");
        run = Cli(QStringList{QStringLiteral("decrypt"), Path("d.txt.crp"), QStringLiteral("--force")} +
                  decryptArgs);
        QCOMPARE(run.Status, 1);
        QCOMPARE(Read(Path("d.txt")), QByteArray("old"));
        // The listing must hold these two names and no third, so a partial output that starts with
        // d.txt would be noticed.
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("d.txt*")}, QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("d.txt"), QStringLiteral("d.txt.crp")}));
    }

    // A format-2 container is bound to the name it was written under; a saved chunk's container
    // also to its set's id, which decrypt takes with --set-id.
    void containerKeepsItsName_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readAs");
        QTest::addColumn<QStringList>("decryptArgs");
        QTest::addColumn<QString>("message"); // empty: read
        // 32 hex digits for 16 bytes. containerKeepsItsName() repeats the value when it writes the
        // container, so the two have to be changed together.
        const QString id = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        const QStringList withId{QStringLiteral("--set-id"), id};
        // clang-format off
        QTest::newRow("as written")      << "f.txt.crp" << "f.txt.crp" << QStringList() << QString();
        // The container itself is intact here; it is refused because it no longer carries the name
        // it was bound to.
        QTest::newRow("renamed")         << "f.txt.crp" << "g.txt.crp" << QStringList()
                                         << QStringLiteral("not the file stored under this name");
        QTest::newRow("chunk with its id") << "big.iso.chunk-002-of-003.crp" << "big.iso.chunk-002-of-003.crp"
                                           << withId << QString();
        QTest::newRow("chunk without id")  << "big.iso.chunk-002-of-003.crp" << "big.iso.chunk-002-of-003.crp"
                                           << QStringList() << QStringLiteral("not the file stored under this name");
        // Guards against chunks of one set being swapped: the set id is right, but chunk 2 is
        // presented as chunk 3.
        QTest::newRow("another chunk's name") << "big.iso.chunk-002-of-003.crp" << "big.iso.chunk-003-of-003.crp"
                                              << withId << QStringLiteral("not the file stored under this name");
        // A well-formed id of the right length that belongs to no container here, so the refusal
        // comes from the binding and not from the option's syntax.
        QTest::newRow("another set")     << "big.iso.chunk-002-of-003.crp" << "big.iso.chunk-002-of-003.crp"
                                         << QStringList{QStringLiteral("--set-id"), QString(32, u'a')}
                                         << QStringLiteral("not the file stored under this name");
        // The option is refused for a file whose name is not that of a chunk, instead of being
        // ignored.
        QTest::newRow("id for no chunk") << "f.txt.crp" << "f.txt.crp" << withId << QStringLiteral("--set-id is for");
        // clang-format on
    }

    void containerKeepsItsName() {
        QFETCH(QString, written);
        QFETCH(QString, readAs);
        QFETCH(QStringList, decryptArgs);
        QFETCH(QString, message);
        const QByteArray plain = QByteArray("chunk bytes ").repeated(1000);
        Write(Path("plain"), plain);
        // Splits a chunk's name into its parts: "big.iso.chunk-002-of-003.crp" gives the name
        // "big.iso", chunk 2 and count 3. For another name the binding is the name without ".crp",
        // so "f.txt.crp" is bound to "f.txt".
        const QRegularExpressionMatch chunk =
            QRegularExpression(QStringLiteral("^(.+)\\.chunk-(\\d+)-of-(\\d+)\\.crp$")).match(written);
        const TContainerBinding binding =
            chunk.hasMatch() ? TContainerBinding{chunk.captured(1),
                                                 QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
                                                 chunk.captured(2).toInt(), chunk.captured(3).toInt()}
                             : TContainerBinding{written.chopped(4)};
        // Rows reuse names, and QFile::rename() does not replace an existing file, so a container
        // left by an earlier row has to go first.
        QFile::remove(FDir.filePath(readAs));
        // Written through the library and not the command, because the test needs to choose the
        // binding itself. The default pass phrase is used so that the command can open the file
        // without any setting.
        EncryptFileToFormat2(Path("plain"), FDir.filePath(written),
                             {BuildSettings::DefaultContainerPassphrase, QByteArray(16, 's'), {1, 8}},
                             binding);
        if (readAs != written)
            QVERIFY(QFile::rename(FDir.filePath(written), FDir.filePath(readAs)));
        // Removed so that "out" can exist afterwards only if this row's decrypt wrote it.
        QFile::remove(Path("out"));
        const TRun run = Cli(
            QStringList{QStringLiteral("decrypt"), FDir.filePath(readAs), QStringLiteral("-o"), Path("out")} +
            decryptArgs);
        if (message.isEmpty()) {
            QVERIFY2(run.Status == 0, qPrintable(run.Err));
            QCOMPARE(Read(Path("out")), plain);
        } else {
            // Accepts any status but 0, as the rows cover both a container that is refused and an
            // option that does not fit the file.
            QVERIFY(run.Status != 0);
            QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
            QVERIFY(!QFile::exists(Path("out")));
        }
    }

    // A local name that is not UTF-8 (an old Latin-1 system's, one cut inside a character) is
    // read and written by its bytes, never taken for another file; the container is bound to the
    // readable name, so it still opens once a mail program saved it under that name in UTF-8.
    void namesThatAreNotUtf8AreReadAndWritten_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("readable");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("Latin-1")                << QByteArray("caf\xe9.txt")      << QStringLiteral("caf\u00e9.txt")       << QStringLiteral("caf\\xE9.txt");
        // The first two bytes are a valid UTF-8 character and stay readable, while the last two
        // are the start of one that was cut off. The readable name takes those as U+00E6 and
        // U+0097, messages show them as \xE6\x97. The literal is split before "b" because b would
        // count as another hex digit of the escape.
        QTest::newRow("cut in a character")     << QByteArray("\xc3\xa4" "b\xe6\x97") << QStringLiteral("\u00e4b\u00e6\u0097") << QStringLiteral("\u00e4b\\xE6\\x97");
        // The odd byte is in the directory here. The container is bound to the file's own name, so
        // the readable name is plain "x.bin", while messages show the path as it was typed.
        QTest::newRow("in a directory so named") << QByteArray("d\xe9/x.bin")      << QStringLiteral("x.bin")               << QStringLiteral("d\\xE9/x.bin");
        // clang-format on
    }

    void namesThatAreNotUtf8AreReadAndWritten() {
        QFETCH(QByteArray, name);
        QFETCH(QString, readable);
        QFETCH(QString, shown);
        // The paths are built as bytes and used with POSIX calls throughout, since a QString path
        // could not name these files.
        const QByteArray directory = QFile::encodeName(FDir.path()) + '/';
        const QByteArray plain = directory + name;
        const QByteArray container = plain + ".crp";
        // 0xFF occurs nowhere in valid UTF-8, so the output name given with -o is a name of the
        // difficult kind in every row.
        const QByteArray copy = plain + "\xff";
        ::mkdir((directory + "d\xe9").constData(), 0700);
        const QByteArray data("bytes under a name that is not UTF-8\n");
        // Reports a short write as failure, so the test cannot go on with a truncated file.
        const auto writeBytes = [](const QByteArray& path, const QByteArray& bytes) {
            const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            return fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                   ::close(fd) == 0;
        };
        // A single read into 64 KiB is enough for the small files used here; a file that cannot be
        // opened or read gives an empty array.
        const auto readBytes = [](const QByteArray& path) {
            QByteArray bytes(1 << 16, '\0');
            const int fd = ::open(path.constData(), O_RDONLY);
            const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes.data(), size_t(bytes.size()));
            if (fd >= 0)
                ::close(fd);
            return got < 0 ? QByteArray() : bytes.left(got);
        };
        QVERIFY(writeBytes(plain, data));

        TRun run = CliBytes({"encrypt", "--format", "2", plain});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // Read under the exact bytes of the name plus ".crp", this proves that the command did not
        // write to a converted name.
        QVERIFY(!readBytes(container).isEmpty());
        // The same again is refused, the name shown as typed.
        run = CliBytes({"encrypt", plain});
        // The existing container must be named in the message the way the user can recognise it:
        // printable characters as they are, other bytes as hex escapes.
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(shown + QStringLiteral(".crp already exists")), qPrintable(run.Err));

        run = CliBytes({"decrypt", "--format", "2", container, "-o", copy});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QCOMPARE(readBytes(copy), data);
        // Saved in UTF-8 under the readable name, the container is the same file.
        const QByteArray saved = directory + readable.toUtf8() + ".crp";
        // Stands for the container after a mail program stored it: the same bytes, but for the
        // first row the name now holds the two-byte UTF-8 form of the accented letter instead of
        // 0xE9.
        QVERIFY(writeBytes(saved, readBytes(container)));
        QCOMPARE(Cli({QStringLiteral("decrypt"), QStringLiteral("--format"), QStringLiteral("2"),
                      QFile::decodeName(saved), QStringLiteral("-o"), Path("from-utf8")})
                     .Status,
                 0);
        QCOMPARE(readBytes(QFile::encodeName(Path("from-utf8"))), data);

        // Written beside the file: nothing of our own is left behind.
        const QByteArray parent = plain.left(plain.lastIndexOf('/'));
        // Lists the directory through readdir() to see the names as bytes. In the third row this
        // is the directory with the odd name itself.
        DIR* listing = ::opendir(parent.constData());
        QVERIFY(listing);
        while (const dirent* entry = ::readdir(listing))
            QVERIFY2(!QByteArray(entry->d_name).startsWith(".stowbox-"), entry->d_name);
        ::closedir(listing);
        // The files have to be unlinked before rmdir(), which removes only an empty directory. The
        // directory is made in each row, so it is removed in each row too.
        for (const QByteArray& path : {plain, container, copy, saved})
            ::unlink(path.constData());
        ::rmdir((directory + "d\xe9").constData()); // Qt could not name it to remove it
        QFile::remove(Path("from-utf8"));
    }

    void passphraseComesFromTheSettings() {
        Write(Path("a.bin"), "same bytes, other key");
        QCOMPARE(Cli({QStringLiteral("encrypt"), Path("a.bin"), QStringLiteral("-o"), Path("a1.crp")}).Status,
                 0);
        // Without a value on the command line, "config set" takes a secret from standard input.
        // The checks that follow expect it to be reported as set but not to appear in the settings
        // file in plain text.
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ContainerPassphrase")},
                     "other phrase\n")
                     .Status,
                 0);
        const QString shown = Cli({QStringLiteral("config"), QStringLiteral("show")}).Out;
        QVERIFY(shown.contains(u"\nContainerPassphrase=(set)\n"));
        QVERIFY2(shown.contains(u"\n# SMTPPassword and ContainerPassphrase are kept in the settings file, in "
                                u"protected form\n"),
                 qPrintable(shown));
        QVERIFY(!Read(Path("settings.conf")).contains("other phrase"));
        QCOMPARE(Cli({QStringLiteral("encrypt"), Path("a.bin"), QStringLiteral("-o"), Path("a2.crp")}).Status,
                 0);
        // The input is the same file both times, so the outputs show whether the newly stored pass
        // phrase is used.
        QVERIFY(Read(Path("a1.crp")) != Read(Path("a2.crp")));
        // Storing the built-in phrase has to show as the default again. It also leaves the shared
        // settings file with the phrase that other tests count on when they call Cli().
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ContainerPassphrase")},
                     "GravelMoonQuietFerns\n")
                     .Status,
                 0);
        QVERIFY(Cli({QStringLiteral("config"), QStringLiteral("show")})
                    .Out.contains(u"\nContainerPassphrase=(default)\n"));
    }

    void existingOutputNeedsForce_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("encrypt") << QStringLiteral("encrypt") << QStringLiteral("keep.txt")
                                 << QStringLiteral("keep.txt.crp");
        // The input of this row was never encrypted. In the default format decrypt still gives
        // output of the same length, which is all that the end of the test looks at.
        QTest::newRow("decrypt") << QStringLiteral("decrypt") << QStringLiteral("keep2.txt.crp")
                                 << QStringLiteral("keep2.txt");
    }

    void existingOutputNeedsForce() {
        QFETCH(QString, command);
        QFETCH(QString, input);
        QFETCH(QString, output);
        Write(FDir.filePath(input), "new content");
        Write(FDir.filePath(output), "the user's own file");
        TRun run = Cli({command, FDir.filePath(input)});
        QCOMPARE(run.Status, 1);
        // The message has to name both the file in the way and the option that permits replacing
        // it.
        QVERIFY2(run.Err.contains(output) && run.Err.contains(u"--force"), qPrintable(run.Err));
        QCOMPARE(Read(FDir.filePath(output)), QByteArray("the user's own file"));

        run = Cli({command, FDir.filePath(input), QStringLiteral("--force")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        // "new content" has 11 bytes and the default format keeps the length in both directions.
        QCOMPARE(Read(FDir.filePath(output)).size(), qsizetype(11));
        QVERIFY(Read(FDir.filePath(output)) != "the user's own file");
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // No message is prescribed for this row, so the exit status is what counts.
        QTest::newRow("no command") << QStringList() << QString();
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("frobnicate")} << QStringLiteral("frobnicate");
        // The output name is made by taking off ".crp". Where there is none to take off, the
        // message points to -o instead.
        QTest::newRow("decrypt without .crp")
            << QStringList{QStringLiteral("decrypt"), QStringLiteral("plain.txt")} << QStringLiteral("-o");
        QTest::newRow("format 3") << QStringList{QStringLiteral("encrypt"), QStringLiteral("a"),
                                                 QStringLiteral("--format"), QStringLiteral("3")}
                                  << QStringLiteral("--format");
        QTest::newRow("ContainerFormat 3")
            << QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ContainerFormat"),
                           QStringLiteral("3")}
            << QStringLiteral("ContainerFormat");
        QTest::newRow("UploadMethod pop3")
            << QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("UploadMethod"),
                           QStringLiteral("pop3")}
            << QStringLiteral("smtp or append");
        QTest::newRow("two files") << QStringList{QStringLiteral("encrypt"), QStringLiteral("a"),
                                                  QStringLiteral("b")}
                                   << QStringLiteral("one file");
        // The message for an unknown key must contain a known one, so the user can see what names
        // exist.
        QTest::newRow("unknown setting") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                        QStringLiteral("Colour"), QStringLiteral("x")}
                                         << QStringLiteral("ImapServer");
        QTest::newRow("port not a number") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                          QStringLiteral("ImapPort"), QStringLiteral("x9")}
                                           << QStringLiteral("ImapPort");
        QTest::newRow("boolean") << QStringList{QStringLiteral("config"), QStringLiteral("set"),
                                                QStringLiteral("ImapSSL"), QStringLiteral("maybe")}
                                 << QStringLiteral("true or false");
        // Arguments can show up in process lists and in the shell's history, so a secret given
        // there is refused and the message names standard input instead.
        QTest::newRow("password on the command line")
            << QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("SMTPPassword"),
                           QStringLiteral("hunter2")}
            << QStringLiteral("standard input");
    }

    void folderUsageErrors_data() {
        // The columns must be called args and message, as in usageErrors_data():
        // folderUsageErrors() calls usageErrors(), whose QFETCH looks the names up in the current
        // row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("mkdir without folder")
            << QStringList{QStringLiteral("mkdir")} << QStringLiteral("FOLDER");
        QTest::newRow("mvdir with one folder")
            << QStringList{QStringLiteral("mvdir"), QStringLiteral("a")} << QStringLiteral("OLD and NEW");
        QTest::newRow("ls with two folders")
            << QStringList{QStringLiteral("ls"), QStringLiteral("a"), QStringLiteral("b")}
            << QStringLiteral("one");
        QTest::newRow("login with an argument")
            << QStringList{QStringLiteral("login"), QStringLiteral("bob")} << QStringLiteral("--user");
        QTest::newRow("--user without a name")
            << QStringList{QStringLiteral("--user")} << QStringLiteral("user");
        // The option is present but its value is empty, as an unset shell variable in quotes would
        // leave it.
        QTest::newRow("empty --password-file")
            << QStringList{QStringLiteral("--password-file"), QString(), QStringLiteral("ls")}
            << QStringLiteral("--password-file");
        // The top folder holds everything: never removed or renamed by one word, nor by an empty one.
        QTest::newRow("rmdir /") << QStringList{QStringLiteral("rmdir"), QStringLiteral("/")}
                                 << QStringLiteral("top folder");
        // "/", "_SB", "_SB/" and an empty name all mean the top folder, and each spelling has its
        // own row, because a check on one of them would let the others through.
        QTest::newRow("rmdir _SB") << QStringList{QStringLiteral("rmdir"), QStringLiteral("_SB")}
                                   << QStringLiteral("top folder");
        QTest::newRow("rmdir empty") << QStringList{QStringLiteral("rmdir"), QString()}
                                     << QStringLiteral("top folder");
        QTest::newRow("rmdir _SB/") << QStringList{QStringLiteral("rmdir"), QStringLiteral("_SB/")}
                                    << QStringLiteral("top folder");
        QTest::newRow("mvdir /") << QStringList{QStringLiteral("mvdir"), QStringLiteral("/"),
                                                QStringLiteral("x")}
                                 << QStringLiteral("top folder");
    }

    // Refused before any password or server is needed.
    void folderUsageErrors() { usageErrors(); }

    void transferUsageErrors_data() {
        // The same columns as for usageErrors(), which runs these rows as well.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("put without files") << QStringList{QStringLiteral("put")} << QStringLiteral("FILE");
        QTest::newRow("get without names") << QStringList{QStringLiteral("get")} << QStringLiteral("NAME");
        // --all without a name is not a request to remove the whole folder; a name is still
        // required.
        QTest::newRow("rm without names")
            << QStringList{QStringLiteral("rm"), QStringLiteral("--all")} << QStringLiteral("NAME");
        QTest::newRow("mv without --to") << QStringList{QStringLiteral("mv"), QStringLiteral("a"),
                                                        QStringLiteral("--from"), QStringLiteral("x")}
                                         << QStringLiteral("--to FOLDER");
        // "x" and "_SB/x/" are two spellings of one folder. They have to be brought to the same
        // form, without the final slash and with the top folder in front, before they are
        // compared.
        QTest::newRow("mv within one folder")
            << QStringList{QStringLiteral("mv"), QStringLiteral("a"),    QStringLiteral("--from"),
                           QStringLiteral("x"),  QStringLiteral("--to"), QStringLiteral("_SB/x/")}
            << QStringLiteral("same folder \"_SB/x\"");
        // An unset variable must not turn into the top folder or the current directory.
        QTest::newRow("rm --from empty")
            << QStringList{QStringLiteral("rm"), QStringLiteral("a"), QStringLiteral("--from"), QString()}
            << QStringLiteral("--from needs a value");
        QTest::newRow("put --to empty")
            << QStringList{QStringLiteral("put"), QStringLiteral("a"), QStringLiteral("--to"), QString()}
            << QStringLiteral("--to needs a value");
        QTest::newRow("get -o empty")
            << QStringList{QStringLiteral("get"), QStringLiteral("a"), QStringLiteral("-o"), QString()}
            << QStringLiteral("-o needs a value");
        // Re-encrypting has no default target: the format has to be given even though encrypt can
        // do without it.
        QTest::newRow("reencrypt without --format")
            << QStringList{QStringLiteral("reencrypt")} << QStringLiteral("reencrypt needs --format 2");
        QTest::newRow("reencrypt --format 3")
            << QStringList{QStringLiteral("reencrypt"), QStringLiteral("--format"), QStringLiteral("3")}
            << QStringLiteral("--format takes 1 or 2, not \"3\"");
        QTest::newRow("reencrypt of two folders")
            << QStringList{QStringLiteral("reencrypt"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("--format"), QStringLiteral("2")}
            << QStringLiteral("at most one FOLDER");
        // The message shows the corrected command line, as the option is a known one in the wrong
        // place.
        QTest::newRow("--quiet is global")
            << QStringList{QStringLiteral("put"), QStringLiteral("--quiet"), QStringLiteral("a")}
            << QStringLiteral("goes before the command: stowbox-cli --quiet put");
    }

    void transferUsageErrors() { usageErrors(); }

    // Every file is checked before a password is asked for; all problems at once.
    void putChecksFilesFirst() {
        // One file that is fine, one that does not exist and a directory: the two bad ones must
        // give one line each, in the order of the arguments, and the good one none.
        QDir(FDir.path()).mkpath(QStringLiteral("a directory"));
        Write(Path("fine.txt"), "x");
        const TRun run = Cli({QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("put"),
                              Path("fine.txt"), Path("absent.txt"), Path("a directory")});
        QCOMPARE(run.Status, 1);
        const QStringList lines = run.Err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(u"stowbox-cli: ") && lines[0].contains(Path("absent.txt")) &&
                     lines[0].contains(u"no such file"),
                 qPrintable(run.Err));
        QVERIFY2(lines[1].startsWith(u"stowbox-cli: ") &&
                     lines[1].contains(u"a directory: it is a directory"),
                 qPrintable(run.Err));
        // No password is provided in this test, so a command that went on to log in would have to
        // complain about it here.
        QVERIFY2(!run.Err.contains(u"password"), qPrintable(run.Err));
    }

    // Also the body of folderUsageErrors() and transferUsageErrors(). Status 2 stands for a
    // command line that was refused, while failures during the work give 1 in the other tests.
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const TRun run = Cli(args);
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    }

    void missingInputIsReported() {
        const TRun run = Cli({QStringLiteral("encrypt"), Path("nothing-here.txt")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u"nothing-here.txt"), qPrintable(run.Err));
        // A failed encrypt must not leave an empty container behind under the output name.
        QVERIFY(!QFile::exists(Path("nothing-here.txt.crp")));
    }

    void versionIsShown() {
        const TRun run = Cli({QStringLiteral("--version")});
        QCOMPARE(run.Status, 0);
        // Asks for at least two numbers joined by dots and nothing else on the line: "stowbox-cli
        // 1.2" fits, "stowbox-cli 1" does not.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^stowbox-cli \\d+(\\.\\d+)+\n$")).match(run.Out).hasMatch(),
            qPrintable(run.Out));
    }

    void configSetAndShow() {
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ImapPort"),
                      QStringLiteral("1993")})
                     .Status,
                 0);
        // The key is written in lower case and the value as "off"; the output below must have
        // "SMTPTLS=false". Keys are thus matched without regard to case, and booleans are stored
        // in one form.
        QCOMPARE(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("smtptls"),
                      QStringLiteral("off")})
                     .Status,
                 0);
        TRun run = Cli({QStringLiteral("config"), QStringLiteral("show")});
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        QVERIFY(run.Out.contains(u"\nImapPort=1993\n"));
        QVERIFY(run.Out.contains(u"\nSMTPTLS=false\n"));
        // Has to come before the password is stored further down, which turns the entry into
        // "(set)".
        QVERIFY(run.Out.contains(u"\nSMTPPassword=(empty)\n"));
        // The same as one JSON document, numbers and booleans as such, with "show" before or after.
        for (const QStringList& args :
             {QStringList{QStringLiteral("config"), QStringLiteral("show"), QStringLiteral("--json")},
              QStringList{QStringLiteral("config"), QStringLiteral("--json"), QStringLiteral("show")}}) {
            run = Cli(args);
            QVERIFY2(run.Status == 0, qPrintable(run.Err));
            QJsonParseError error;
            const QJsonObject json = QJsonDocument::fromJson(run.Out.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.Out));
            const QJsonObject settings = json.value(u"settings").toObject();
            // QJsonValue compares types as well, so the string "1993" would fail here, as "false"
            // in quotes would for SMTPTLS.
            QCOMPARE(settings.value(u"ImapPort"), QJsonValue(1993));
            QCOMPARE(settings.value(u"SMTPTLS"), QJsonValue(false));
            QCOMPARE(settings.value(u"SMTPPassword"), QJsonValue(QStringLiteral("(empty)")));
            QCOMPARE(json.value(u"file").toString(), FDir.filePath(QStringLiteral("settings.conf")));
        }
        // Quotes, backslashes and other scripts come back exactly.
        const QString odd = QStringLiteral("say \"hi\" \\ \u00fc\u03a9 \u202e");
        QCOMPARE(
            Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("SMTPUser"), odd}).Status,
            0);
        run = Cli({QStringLiteral("config"), QStringLiteral("show"), QStringLiteral("--json")});
        QCOMPARE(QJsonDocument::fromJson(run.Out.toUtf8())
                     .object()
                     .value(u"settings")
                     .toObject()
                     .value(u"SMTPUser"),
                 QJsonValue(odd));

        run = Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("SMTPPassword")},
                  "hunter2\n");
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        run = Cli({QStringLiteral("config"), QStringLiteral("show")});
        // The password's state is shown but not its text, in either output stream; the last check
        // extends this to the settings file.
        QVERIFY(run.Out.contains(u"\nSMTPPassword=(set)\n"));
        QVERIFY(!run.Out.contains(u"hunter2") && !run.Err.contains(u"hunter2"));
        QVERIFY(!Read(FDir.filePath(QStringLiteral("settings.conf"))).contains("hunter2"));
    }

    // A line break in a host name would break the file and `config show`; "-1" is a value.
    void configSetRefusesBadValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // Written out unchanged, this value would add a line "ImapPort=1" to the file and so
        // change a second setting.
        QTest::newRow("newline in a host name")
            << "ImapServer"
            << "mail.test\nImapPort=1"
            << "Invalid value \"mail.test\\u000aImapPort=1\" for ImapServer: it "
               "holds control characters.";
        QTest::newRow("escape in a user name") << "SMTPUser"
                                               << "bob\x1b[2J"
                                               << "Invalid value \"bob\\u001b[2J\" for SMTPUser";
        // The value begins with a dash, so it could be taken for an option. The expected message
        // shows that it reached the check of the port's range.
        QTest::newRow("negative port")
            << "ImapPort"
            << "-1"
            << "Invalid value \"-1\" for ImapPort: it takes a whole number from 1 to "
               "65535.";
    }

    void configSetRefusesBadValues() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);
        const QString config = FDir.filePath(QStringLiteral("refuses.conf"));
        QFile::remove(config);
        // The output before the refused call is kept, so the comparison at the end covers all the
        // settings shown and not just the one that was tried.
        const TRun before = CliWith(config, {QStringLiteral("config"), QStringLiteral("show")});
        const TRun run = CliWith(config, {QStringLiteral("config"), QStringLiteral("set"), key, value});
        QCOMPARE(run.Status, 2);
        QVERIFY2(run.Err.contains(error), qPrintable(run.Err));
        QCOMPARE(CliWith(config, {QStringLiteral("config"), QStringLiteral("show")}).Out, before.Out);
    }

    // Nothing is sent with a settings file that cannot be read, and it stays as it was.
    void damagedSettingsFileStopsEveryCommand() {
        const QString config = FDir.filePath(QStringLiteral("damaged.conf"));
        // The third line stops in the middle of a key and has no "=", like a file cut short while
        // it was written. The message has to name that line.
        const QByteArray garbage("[General]\nImapServer=mail.test\nImapP");
        Write(config, garbage);
        // User name and password are both given, so nothing but the settings file can stop the
        // command.
        const TRun run =
            CliWith(config, {QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("ls")}, {},
                    {QStringLiteral("STOWBOX_PASSWORD=secret")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(config) && run.Err.contains(u"line 3"), qPrintable(run.Err));
        // The file must be byte for byte the same: it is neither repaired nor replaced by
        // defaults, so the user can still mend it.
        QCOMPARE(Read(config), garbage);
    }

    void helpForEveryCommand_data() {
        QTest::addColumn<QString>("command");
        // A new command has to be added to this list by hand to be covered.
        for (const char* name : {"encrypt", "decrypt", "config", "login", "folders", "mkdir", "rmdir",
                                 "mvdir", "ls", "put", "get", "rm", "mv", "reencrypt"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void helpForEveryCommand() {
        QFETCH(QString, command);
        const TRun run = Cli({command, QStringLiteral("--help")});
        // Help that was asked for is a success and goes to standard output, unlike the message
        // after a wrong command line.
        QCOMPARE(run.Status, 0);
        QVERIFY2(run.Out.contains(u"Usage:"), qPrintable(run.Out));
    }

    // The password a command logs in with, seen by a server that refuses it: the file's first line
    // beats the environment; the refusal is reported with the server's words, the password never.
    void passwordSourceOrder_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("sent");
        QTest::newRow("file beats environment") << QByteArray("from-file\nsecond line\n") << "from-env"
                                                << "from-file";
        // The line end goes, both CR and LF, but the blank inside the password stays.
        QTest::newRow("file with CRLF") << QByteArray("pass word\r\n") << QString() << "pass word";
        QTest::newRow("file without line end") << QByteArray("Zebra-7") << "from-env"
                                               << "Zebra-7";
        // A null QByteArray means that no --password-file is passed at all, so the environment has
        // to supply the password.
        QTest::newRow("environment") << QByteArray() << "from-env"
                                     << "from-env";
    }

    void passwordSourceOrder() {
        QFETCH(QByteArray, file);
        QFETCH(QString, variable);
        QFETCH(QString, sent);
        // The peer accepts the LOGIN line only with the expected password in it, so a wrong source
        // shows up as a mismatch. The indentation of the raw string does no harm, as the peer
        // trims each line. Even after the refusal the client must log out and close in good order.
        TScriptedPeer peer(QStringLiteral(R"(
            S: * OK ready
            C: C1 LOGIN "bob@example.test" "%1"
            S: C1 NO [AUTHENTICATIONFAILED] No such pair here.
            C: C2 CAPABILITY
            S: * CAPABILITY IMAP4rev1
            S: C2 OK done
            C: C3 LOGOUT
            S: * BYE bye
            S: C3 OK done
            expect-close
        )")
                               .arg(sent));
        const QString config = ServerSettings(QString::fromLatin1(QTest::currentDataTag()), peer.port());
        // --verbose turns on the protocol trace. That makes the checks at the end stricter, since
        // the trace is the likeliest place for a password to slip out.
        QStringList args{QStringLiteral("--user"), QStringLiteral("bob@example.test"),
                         QStringLiteral("--verbose")};
        if (!file.isNull()) {
            Write(config + QStringLiteral(".pw"), file);
            args << QStringLiteral("--password-file") << config + QStringLiteral(".pw");
        }
        args << QStringLiteral("ls");
        const TRun run = CliWith(config, args, {}, {QStringLiteral("STOWBOX_PASSWORD=") + variable});
        // Waits for the peer's script to end. Its failures are checked before the status, because
        // a broken dialogue explains most other errors.
        const QStringList failures = peer.finish();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n') + u'\n' + run.Err));
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u"refused the user name or password of bob@example.test") &&
                     run.Err.contains(u"No such pair here."),
                 qPrintable(run.Err));
        QVERIFY2(run.Err.contains(u"C1 LOGIN ***"), qPrintable(run.Err)); // the trace was on
        // Covers the trace, the error text and standard output together. The passwords in the rows
        // are chosen so that they do not occur in the expected messages.
        QVERIFY2(!run.Err.contains(sent) && !run.Out.contains(sent), qPrintable(run.Err));
    }

    // A stored name and a server's refusal carrying terminal escapes, line breaks and a bidi
    // override reach stdout and stderr only in visible form.
    void serverTextIsShownVisibly_data() {
        QTest::addColumn<QStringList>("args");
        // The part of the dialogue that comes after the folder listing; empty for ls, which logs
        // out right away.
        QTest::addColumn<QString>("afterListing");
        QTest::addColumn<QString>("shown");

        QTest::newRow("ls") << QStringList{QStringLiteral("ls")} << QString()
                            << QStringLiteral("evil\\u202etxt.exe\\u001b[2J\\u000d\\u000ax");
        // The body is an empty literal, {0}, since the file's content does not matter here. The
        // row is about the line that reports the download, where the stored name is printed.
        QTest::newRow("get: the downloaded line")
            << QStringList{QStringLiteral("get")}
            << QStringLiteral("C: C7 UID FETCH 5 (BODY[2])\nS= * 1 FETCH (UID 5 BODY[2] {0}\\r\\n)\\r\\n\n"
                              "S: C7 OK done\n")
            << QStringLiteral("downloaded evil\\u202etxt.exe\\u001b[2J\\u000d\\u000ax -> ");
        // The refusal holds a sequence that sets a terminal's title and one that clears the
        // screen. The S= form is needed, as the peer turns \x escapes into bytes there and not in
        // S: lines.
        QTest::newRow("get: the server's refusal")
            << QStringList{QStringLiteral("get")}
            << QStringLiteral("C: C7 UID FETCH 5 (BODY[2])\nS= C7 NO \\x1b]0;owned\\x07\\x1b[2J\\r\\n\n")
            << QStringLiteral("\\u001b]0;owned\\u0007\\u001b[2J");
    }

    void serverTextIsShownVisibly() {
        QFETCH(QStringList, args);
        QFETCH(QString, afterListing);
        QFETCH(QString, shown);
        // A bidi override that would make "txt.exe" read backwards, an escape sequence that clears
        // the screen and a line break, all in one file name.
        const QString name = QString::fromUtf8("evil\u202etxt.exe\x1b[2J\r\nx");
        // The encoded-word form of mail headers, in base64, lets the control characters travel
        // inside a Subject line without breaking it.
        const QByteArray encodedName =
            "=?UTF-8?B?" + (name + QStringLiteral(".crp")).toUtf8().toBase64() + "?=";
        // Its exact length is announced as an IMAP literal in the script below. The line breaks
        // are written there as escapes, which the peer turns back into two bytes each, so that the
        // count is right.
        const QByteArray header = "Subject: STOWBOX :" + encodedName + ":,0\r\n\r\n";
        const QString structure =
            QStringLiteral(
                R"((("text" "plain" NIL NIL NIL "7bit" 19 1 NIL NIL NIL NIL))"
                R"(("application" "octet-stream" ("name" "%1") NIL NIL "base64" 0 0 NIL NIL NIL NIL))"
                R"( "mixed" ("boundary" "b1") NIL NIL NIL))")
                .arg(QString::fromLatin1(encodedName));
        const QString selected = QStringLiteral("S: * 1 EXISTS\nS: * OK [UIDVALIDITY 7] ok\n");
        // Commands are numbered C1, C2 and so on. Listing a folder takes C1 to C5, so ls logs out
        // with C6; get adds a SELECT as C6 and a FETCH as C7 and logs out with C8.
        TScriptedPeer peer(
            QStringLiteral("S: * OK ready\nC: C1 LOGIN \"bob@example.test\" \"pw\"\nS: C1 OK done\n"
                           "C: C2 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: C2 OK done\n"
                           "C: C3 SELECT \"_SB\"\n") +
            selected +
            "S: C3 OK done\nC: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH 1\n"
            "S: C4 OK done\nC: C5 FETCH 1 (UID BODY.PEEK[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] "
            "BODYSTRUCTURE)\n"
            "S: * 1 FETCH (UID 5 BODY[HEADER.FIELDS (SUBJECT DATE X-STOWBOX-CHUNK)] {" +
            QString::number(header.size()) +
            "}\nS= " + QString::fromLatin1(header).replace("\r\n", "\\r\\n") + " BODYSTRUCTURE " + structure +
            ")\\r\\n\nS: C5 OK done\n" +
            (afterListing.isEmpty() ? QString() : "C: C6 SELECT \"_SB\"\n" + selected + "S: C6 OK done\n") +
            afterListing +
            QStringLiteral("C: C%1 LOGOUT\nS: * BYE bye\nS: C%1 OK done\n")
                .arg(afterListing.isEmpty() ? 6 : 8));
        const QString config =
            ServerSettings(QString::fromLatin1(QTest::currentDataTag()).left(6), peer.port());
        const QString target = FDir.filePath(QStringLiteral("visible/") + QTest::currentDataTag());
        QDir().mkpath(target);
        QStringList all{QStringLiteral("--user"), QStringLiteral("bob@example.test")};
        all << args;
        // get is told the decoded name without ".crp", control characters included, and a
        // directory of the row's own to write to.
        if (args.first() == u"get")
            all << name << QStringLiteral("-o") << target;
        const TRun run = CliWith(config, all, {}, {QStringLiteral("STOWBOX_PASSWORD=pw")});
        const QString failures = peer.finish().join(u'\n');
        // Both streams count, since the listing goes to one and errors or progress may go to the
        // other, and a terminal shows them alike.
        const QString both = run.Out + run.Err;
        QVERIFY2(both.contains(shown), qPrintable(both + failures));
        // Permits newline, tab and printable characters. Refused are the other controls below
        // 0x20, 0x7F, the range 0x80 to 0x9F, which some terminals obey like escape sequences, and
        // the bidi controls U+202A to U+202E. ESC (0x1B) and U+202E from the name above would both
        // be caught.
        for (const QChar c : both) {
            const char16_t u = c.unicode();
            QVERIFY2(u == '\n' || u == '\t' ||
                         (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f) && (u < 0x202a || u > 0x202e)),
                     qPrintable(
                         QStringLiteral("U+%1 reached the terminal").arg(uint(u), 4, 16, QLatin1Char('0'))));
        }
    }

    // The desktop's keychain is asked only by what reads or writes a secret: listing a folder
    // with the password from the environment never opens it, showing where the secrets are does.
    void keychainOnlyForSecrets_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("asks");
        const QString plain = Path("keychain.txt");
        // The password comes from the environment, so this command has no secret to look up.
        QTest::newRow("ls") << QStringList{QStringLiteral("--user"), QStringLiteral("bob@example.test"),
                                           QStringLiteral("ls")}
                            << false;
        QTest::newRow("config set ImapPort")
            << QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("ImapPort"),
                           QStringLiteral("1993")}
            << false;
        // Has to find out whether each secret is set and where it is kept, which takes a look into
        // the keychain even though no secret is printed.
        QTest::newRow("config show") << QStringList{QStringLiteral("config"), QStringLiteral("show")} << true;
        QTest::newRow("encrypt: the pass phrase")
            << QStringList{QStringLiteral("encrypt"), plain, QStringLiteral("--force")} << true;
    }

    void keychainOnlyForSecrets() {
        QFETCH(QStringList, args);
        QFETCH(bool, asks);
        Write(Path("keychain.txt"), "some bytes");
        // Only ls talks to a server. The other rows get a port where nothing listens, so an
        // unexpected connection would fail.
        std::unique_ptr<TScriptedPeer> peer;
        if (args.contains(QStringLiteral("ls")))
            peer = std::make_unique<TScriptedPeer>(
                QStringLiteral("S: * OK ready\nC: C1 LOGIN \"bob@example.test\" \"pw\"\nS: C1 OK done\n"
                               "C: C2 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: C2 OK done\n"
                               "C: C3 SELECT \"_SB\"\nS: * 0 EXISTS\nS: C3 OK done\n"
                               "C: C4 SEARCH UNDELETED SUBJECT \"STOWBOX\"\nS: * SEARCH\nS: C4 OK done\n"
                               "C: C5 LOGOUT\nS: * BYE bye\nS: C5 OK done\n"));
        const QString config = ServerSettings(QStringLiteral("keychain"), peer ? peer->port() : ClosedPort());
        // Lies in the common directory, while XDG_RUNTIME_DIR points to the settings file's own
        // subdirectory. The command can thus find this bus through the address variable alone.
        const TCountingBus bus(FDir.filePath(QStringLiteral("bus")));
        QVERIFY(bus.Listening());
        const TRun run = CliWith(config, args, {},
                                 {QStringLiteral("STOWBOX_PASSWORD=pw"),
                                  QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.Address()});
        // Success is expected in all rows, including those that ask the keychain: a bus that hangs
        // up must not make the command fail.
        QVERIFY2(run.Status == 0, qPrintable(run.Err));
        if (peer) {
            const QStringList failures = peer->finish();
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        }
        // Whether there was a connection is what matters, not how many, as a client may try more
        // than once.
        QCOMPARE(bus.Connections() > 0, asks);
    }

    // What a command needs before it reaches a server, and the errors when it cannot have it.
    void credentialErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QStringList>("message");
        QTest::newRow("no user name")
            << QStringList{QStringLiteral("ls")} << "secret" << QStringList{QStringLiteral("--user NAME")};
        // The variable is set but empty, and that has to count as no password. All three ways to
        // supply one must be named in the message.
        QTest::newRow("no password, stdin not a terminal")
            << QStringList{QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("folders")}
            << QString()
            << QStringList{QStringLiteral("--password-file"), QStringLiteral("STOWBOX_PASSWORD"),
                           QStringLiteral("terminal")};
        // The environment does hold a password here. A file that was asked for and is missing is
        // still an error, not a reason to fall back to the variable.
        QTest::newRow("password file missing")
            << QStringList{QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("--password-file"),
                           QStringLiteral("/nonexistent/pw"), QStringLiteral("login")}
            << "secret" << QStringList{QStringLiteral("/nonexistent/pw")};
        // The pass phrase file must be read before the server is contacted, so that a typing error
        // in its path is found before any stored file is touched.
        QTest::newRow("old pass phrase file missing")
            << QStringList{QStringLiteral("--user"),
                           QStringLiteral("bob"),
                           QStringLiteral("reencrypt"),
                           QStringLiteral("--format"),
                           QStringLiteral("2"),
                           QStringLiteral("--old-passphrase-file"),
                           QStringLiteral("/nonexistent/phrase")}
            << "secret"
            << QStringList{QStringLiteral("Cannot read the pass phrase file \"/nonexistent/phrase\"")};
    }

    void credentialErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, variable);
        QFETCH(QStringList, message);
        // Nothing listens on this port, so a command that tried to connect too early would report
        // "Cannot reach", which the last check rules out.
        const QString config = ServerSettings(QString::fromLatin1(QTest::currentDataTag()), ClosedPort());
        const TRun run = CliWith(config, args, {}, {QStringLiteral("STOWBOX_PASSWORD=") + variable});
        QCOMPARE(run.Status, 1);
        for (const QString& part : message)
            QVERIFY2(run.Err.contains(part), qPrintable(run.Err));
        QVERIFY2(!run.Err.contains(u"Cannot reach"), qPrintable(run.Err));
    }

    // An empty first line is an error that names the file. It is neither sent as an empty password
    // nor skipped in favour of the second line.
    void passwordFileWithEmptyFirstLine() {
        Write(Path("empty.pw"), "\nsecond line\n");
        const TRun run =
            Cli({QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("--password-file"),
                 Path("empty.pw"), QStringLiteral("folders")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(u"empty.pw") && run.Err.contains(u"first line"), qPrintable(run.Err));
    }

    // Settings that cannot reach a server: the message names what to fix.
    void serverSettingErrors_data() {
        // An int, not a 16-bit type, so that a port that is too large reaches the settings file as
        // it is.
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("message");
        // Found while the rows are made, since the same number must appear in the setting and in
        // the expected message.
        const quint16 closed = ClosedPort();
        QTest::newRow("nothing listens")
            << int(closed)
            << QStringList{QStringLiteral("Cannot reach the IMAP server 127.0.0.1 "
                                          "port %1")
                               .arg(closed),
                           QStringLiteral("ImapPort")};
        // 16 bits would turn 65536 + 143 into 143, another server.
        QTest::newRow("port above 65535")
            << 65536 + 143 << QStringList{QStringLiteral("\"ImapPort\""), QStringLiteral("65679")};
        QTest::newRow("port zero") << 0 << QStringList{QStringLiteral("\"ImapPort\"")};
    }

    void serverSettingErrors() {
        QFETCH(int, port);
        QFETCH(QStringList, message);
        // ServerSettings() takes a 16-bit port, which could not hold 65679. It gets a placeholder
        // first, and the next line stores the real value through the int setter.
        const QString config = ServerSettings(QString::fromLatin1(QTest::currentDataTag()), 1);
        TConfig(config).SetImapPort(port);
        const TRun run =
            CliWith(config, {QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("login")}, {},
                    {QStringLiteral("STOWBOX_PASSWORD=secret")});
        QCOMPARE(run.Status, 1);
        for (const QString& part : message)
            QVERIFY2(run.Err.contains(part), qPrintable(run.Err));
        // A password was supplied, so the connection errors must not repeat it.
        QVERIFY(!run.Err.contains(u"secret"));
        // A login that failed must not leave this file beside the settings.
        QVERIFY(!QFile::exists(QFileInfo(config).dir().filePath(QStringLiteral("stowbox.ini"))));
    }

    // A renewal that fails is the sign-in server's failure, not the mail servers'.
    void signInServerFailures_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("message");
        QTest::newRow("it never answers")
            << true << "The sign-in server http://127.0.0.1:%1/token did not answer in time";
        QTest::newRow("nothing listens")
            << false << "Cannot reach the authorization server http://127.0.0.1:%1/token";
    }

    void signInServerFailures() {
        QFETCH(bool, listening);
        QFETCH(QString, message);
        // Listening without ever accepting: the request goes in and nothing comes back.
        QTcpServer silent;
        // Falls back to a closed port if listening is not wanted or does not work; in the second
        // case the row then fails on its message. The silent server lives until the end of the
        // test, so the port stays open while the command runs.
        const quint16 port =
            listening && silent.listen(QHostAddress::LocalHost, 0) ? silent.serverPort() : ClosedPort();
        const QString path = ServerSettings(QString::fromLatin1(QTest::currentDataTag()), ClosedPort());
        {
            // The block ends the object's life before the command starts to read the same file.
            TConfig config(path);
            config.SetAuthMethod(QStringLiteral("oauth2"));
            config.SetOAuthProvider(QStringLiteral("custom"));
            config.SetOAuthTokenUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(port));
            config.SetOAuthClientId(QStringLiteral("stowbox-test"));
            // Replaces the 5 seconds from ServerSettings(), so the row in which no answer comes
            // ends soon.
            config.SetReadTimeout(1);
            // With a refresh token alone, the command has to ask the token address for an access
            // token before it can log in. The token is stored for "bob", the name passed with
            // --user below.
            config.SetOAuthRefreshToken(QStringLiteral("bob"), "rt-S3CRET");
        }
        const TRun run =
            CliWith(path, {QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("folders")});
        QCOMPARE(run.Status, 1);
        QVERIFY2(run.Err.contains(message.arg(port)), qPrintable(run.Err));
        // The mail servers are on a closed port too. Naming one of them here would send the user
        // to the wrong setting.
        QVERIFY2(!run.Err.contains(QStringLiteral("SMTP")) && !run.Err.contains(QStringLiteral("IMAP")),
                 qPrintable(run.Err));
        QVERIFY(!run.Err.contains(QStringLiteral("S3CRET")));
    }
};

// Runs the slots without a GUI, so no display is needed. The moc file below has to be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
