/*
 * Encrypts and decrypts real files in a temporary folder and checks the bytes, the file names, the
 * error texts and the folder listing afterwards. Before each test and each data row, init replaces
 * the folder, so no case sees files of another. Expected bytes come from a chain computed here
 * block by block, from the openssl command, or from a single in-memory call. The failure cases run
 * the operation through ErrorOf, which turns an exception into its text, and then compare the
 * folder with the exact list of files that may be there.
 */
#include "OpensslBlowfish.h"
#include "TestFiles.h"
#include "crypto/Container.h"
#include "crypto/TBlowfish.h"
#include "crypto/TMd5.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

// Encrypted containers: content against a block-by-block computation and against the openssl
// command, the names they are written under, and what a failure leaves on disk.
class TestContainer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before every test function and again before every data
    // row.
    void init();
    void containerMatchesBlockByBlock_data();
    void containerMatchesBlockByBlock();
    void streamMatchesOpenssl_data();
    void streamMatchesOpenssl();
    void streamSurvivesTrickledReads();
    void streamStopsAtSourceEnd();
    void samePlainSameContainer();
    void otherPassphraseGivesOtherBytes();
    void decryptNamesThePlainFile_data();
    void decryptNamesThePlainFile();
    void decryptRefusesOtherNames_data();
    void decryptRefusesOtherNames();
    void fileErrorsNameTheFile_data();
    void fileErrorsNameTheFile();
    void failedWriteKeepsTheOldTarget_data();
    void failedWriteKeepsTheOldTarget();
    void filesOf4GiBAreRefused_data();
    void filesOf4GiBAreRefused();

private:
    // Only joins the folder and the name. The file need not exist, which the tests for missing
    // files rely on.
    QString Path(const QString& name) const { return FDir->filePath(name); }
    // Assigning a new folder in init destroys the previous object, and with it the old folder and
    // its files.
    std::unique_ptr<QTemporaryDir> FDir;
};

namespace {

const QByteArray Phrase = "GravelMoonQuietFerns";

// Blowfish CBC with residual-block termination, one block at a time, keyed as containers are:
// key SHA-1 of the phrase, chain starting at E(0).
QByteArray ReferenceContainer(const QByteArray& plain, const QByteArray& phrase) {
    const QByteArray key = QCryptographicHash::hash(phrase, QCryptographicHash::Sha1);
    TBlowfish bf;
    bf.InitWithKey(key.constData(), 160, QByteArray(8, '\0').constData());
    // The block is taken by value, so encrypting it in place changes the copy and not the array of
    // the caller.
    auto e = [&bf](QByteArray block) {
        bf.EncryptBlock(block.constData(), block.data());
        return block;
    };
    QByteArray cv = e(QByteArray(8, '\0')), out;
    qsizetype pos = 0;
    for (; pos + 8 <= plain.size(); pos += 8) {
        QByteArray block = plain.mid(pos, 8);
        for (int i = 0; i < 8; ++i)
            block[i] = char(block[i] ^ cv[i]);
        cv = e(block);
        out += cv;
    }
    if (pos < plain.size()) {
        // The pad is the encrypted chain value, of which only as many bytes are used as the tail
        // has: 13 bytes of input leave 5, XORed with the first 5 pad bytes.
        const QByteArray pad = e(cv);
        for (qsizetype i = pos; i < plain.size(); ++i)
            out += char(plain[i] ^ pad[i - pos]);
    }
    return out;
}

// Hidden and system entries are listed too, so a leftover temporary file shows up whatever its
// name. Sorting by name lets a test compare the result with a fixed list.
QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                               QDir::Name);
}

// An operation that does not throw gives an empty string. The callers look for a file name in the
// text, so an unexpected success fails their check.
QString ErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A source that hands out a few bytes per read, as a pipe or socket may.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(QByteArray data) : FData(std::move(data)) { open(QIODevice::ReadOnly); }
    // A sequential device has no size or position to rely on, so the reader has to go by what each
    // read returns.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // The smallest of the request, 5 and the rest is handed out. A 12-byte source gives 5, 5
        // and 2 bytes, and after that 0.
        const qint64 n = std::min<qint64>({maxSize, 5, FData.size() - FPos});
        std::memcpy(data, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

// Lowers the largest file this process may write, so a write fails part way through.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default this signal ends the process when a write passes the limit. It has to be
        // ignored before the limit is lowered, so that the write returns an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit lowered = FSaved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lowered.rlim_cur = bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // The limit holds for the whole process, so it must be lifted as soon as the tested operation
    // is over.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FSaved); }
    bool Active() const { return FActive; }

private:
    rlimit FSaved{};
    bool FActive = false;
};

} // namespace

void TestContainer::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

void TestContainer::containerMatchesBlockByBlock_data() {
    QTest::addColumn<int>("length");
    // The lengths sit on and around multiples of 8, 8192 and 65536, where a chunked copy could
    // lose or repeat bytes. 8191 leaves a tail of 7 bytes and 8193 a tail of 1.
    for (int length : {0, 1, 7, 8, 9, 8191, 8192, 8193, 3 * 8192, 65535, 65536, 65537, 3 * 65536 + 13})
        QTest::addRow("%d bytes", length) << length;
}

void TestContainer::containerMatchesBlockByBlock() {
    QFETCH(int, length);
    const QByteArray plain = TestBytes(length, quint32(length));
    const QString path = Path(QStringLiteral("file.bin"));
    WriteAll(path, plain);

    // The return value is the number of plain bytes, and the container has exactly that size, so
    // an empty file gives an empty container.
    QCOMPARE(EncryptToContainer(path, Phrase), qint64(length));
    const QByteArray container = ReadAll(path + QStringLiteral(".crp"));
    QCOMPARE(container.size(), plain.size());
    QCOMPARE(container.toHex(), ReferenceContainer(plain, Phrase).toHex());

    // With the plain file gone, the bytes read below can only come from the decryption.
    QVERIFY(QFile::remove(path));
    DecryptContainer(path + QStringLiteral(".crp"), Phrase);
    QCOMPARE(ReadAll(path), plain);
}

void TestContainer::streamMatchesOpenssl_data() {
    QTest::addColumn<int>("length");
    // All lengths are multiples of 8. The openssl command has no residual-block termination, so a
    // shorter last block could not be compared.
    for (int length : {0, 8, 8184, 8192, 8200, 2 * 8192, 65536 + 8, 5 * 65536})
        QTest::addRow("%d bytes", length) << length;
}

void TestContainer::streamMatchesOpenssl() {
    // The openssl command takes at most 16 key bytes, so this compares the stream operations that
    // containers use under an MD5-derived key.
    QFETCH(int, length);
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // A machine without the reference may skip; continuous integration must not pass without it.
    const bool required = qEnvironmentVariableIsSet("CI");
    if (openssl.isEmpty()) {
        if (required)
            QFAIL("no openssl command, and CI is set");
        QSKIP("no openssl command");
    }
    const QByteArray phrase = "openssl comparison";
    const QByteArray key = QCryptographicHash::hash(phrase, QCryptographicHash::Md5);
    TBlowfish bf;
    bf.InitWithKey(key.constData(), 128);
    // The cipher was keyed without a vector and therefore starts its chain at E(0). The openssl
    // command needs that value spelled out, so it is computed here by encrypting a zero block in
    // place.
    QByteArray iv(8, '\0');
    bf.EncryptBlock(iv.constData(), iv.data());

    const QByteArray plain = TestBytes(length, quint32(length) + 3);
    const QString plainPath = Path(QStringLiteral("plain")), refPath = Path(QStringLiteral("ref")),
                  backPath = Path(QStringLiteral("back"));
    WriteAll(plainPath, plain);
    // An empty result stands for success. Anything else is the reason for the failure, which the
    // caller can show.
    auto runOpenssl = [&](bool decrypt, const QString& in, const QString& out) {
        QProcess p;
        const QStringList args = OpensslBlowfishCbcArguments(key, iv, in, out, decrypt);
        p.start(openssl, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return QByteArray("openssl did not finish");
        return p.exitCode() == 0 ? QByteArray() : p.readAllStandardError();
    };
    // The first encryption also finds out whether this openssl offers Blowfish at all, as some
    // builds leave it out.
    const QByteArray failure = runOpenssl(false, plainPath, refPath);
    if (!failure.isEmpty()) {
        const QString why = QStringLiteral("openssl lacks Blowfish: ") + QString::fromLocal8Bit(failure);
        if (required)
            QFAIL(qPrintable(why + QStringLiteral(" (CI is set)")));
        QSKIP(qPrintable(why));
    }

    QFile source(plainPath);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QBuffer ours;
    ours.open(QIODevice::WriteOnly);
    QCOMPARE(bf.EncryptStreamBytes(source, ours, quint32(length)), quint32(length));
    // Equal bytes also mean equal length, so the command must not have added a padding block.
    QCOMPARE(ours.data().toHex(), ReadAll(refPath).toHex());

    // Decrypting its own output with openssl confirms that the reference file was complete before
    // our side is tested in the same direction.
    QVERIFY(runOpenssl(true, refPath, backPath).isEmpty());
    QCOMPARE(ReadAll(backPath), plain);
    bf.RestartChain();
    // The buffer reads directly from the array inside the encrypting buffer, without a copy, so
    // that one has to stay alive and unchanged.
    QBuffer cipher(&ours.buffer()), back;
    cipher.open(QIODevice::ReadOnly);
    back.open(QIODevice::WriteOnly);
    QCOMPARE(bf.DecryptStreamBytes(cipher, back, quint32(length)), quint32(length));
    QCOMPARE(back.data(), plain);
}

void TestContainer::streamSurvivesTrickledReads() {
    // Reads of a few bytes must not end the chain early: chunks are filled before they are chained.
    const QByteArray plain = TestBytes(3 * 65536 + 77, 5);
    TBlowfish whole, streamed;
    whole.InitFromPassphrase<TMd5>(Phrase);
    streamed.InitFromPassphrase<TMd5>(Phrase);
    QByteArray expected = plain;
    whole.EncryptCbc(expected.constData(), expected.data(), expected.size());

    // The 196685 bytes arrive five at a time. If such a read were chained as it came, it would
    // count as a short final block and change everything after it. The total leaves a real tail of
    // 5 bytes at the very end.
    TrickleDevice source(plain);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    QCOMPARE(streamed.EncryptStreamBytes(source, target, quint32(plain.size())), quint32(plain.size()));
    QCOMPARE(target.data(), expected);
}

void TestContainer::streamStopsAtSourceEnd() {
    QByteArray plain = TestBytes(100, 9);
    QBuffer source(&plain), target;
    source.open(QIODevice::ReadOnly);
    target.open(QIODevice::WriteOnly);
    TBlowfish bf;
    bf.InitFromPassphrase<TMd5>(Phrase);
    // Asking for 1000 bytes from a source of 100 is no error: the call handles what there is and
    // returns that number. The last 4 bytes form a residual block.
    QCOMPARE(bf.EncryptStreamBytes(source, target, 1000), quint32(100));
    QCOMPARE(target.data().size(), 100);

    TBlowfish unkeyed;
    source.seek(0);
    try {
        // Even with a count of zero, the missing key must be reported before the call can return.
        unkeyed.EncryptStreamBytes(source, target, 0);
        QFAIL("an unkeyed cipher streamed");
    } catch (const EBlockCipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cipher not initialized"));
    }
}

// A container depends on the content and the phrase alone. Neither the file name nor anything
// random goes into it.
void TestContainer::samePlainSameContainer() {
    const QString a = Path(QStringLiteral("a.txt")), b = Path(QStringLiteral("b.txt"));
    const QByteArray plain = TestBytes(10000, 1);
    WriteAll(a, plain);
    WriteAll(b, plain);
    EncryptToContainer(a, Phrase);
    EncryptToContainer(b, Phrase);
    const QByteArray first = ReadAll(a + QStringLiteral(".crp"));
    QCOMPARE(ReadAll(b + QStringLiteral(".crp")), first);
    // Encrypting again replaces the container with the same bytes.
    EncryptToContainer(a, Phrase);
    QCOMPARE(ReadAll(a + QStringLiteral(".crp")), first);
}

void TestContainer::otherPassphraseGivesOtherBytes() {
    const QString path = Path(QStringLiteral("note.txt"));
    const QByteArray plain = TestBytes(1001, 2);
    WriteAll(path, plain);
    EncryptToContainer(path, Phrase);
    QVERIFY(QFile::remove(path));
    // The container is only as long as the plain file and carries nothing to check the phrase
    // against. Another phrase therefore decrypts without an error, to the same number of different
    // bytes.
    DecryptContainer(path + QStringLiteral(".crp"), "GravelMoonQuietFernz");
    const QByteArray wrong = ReadAll(path);
    QCOMPARE(wrong.size(), plain.size());
    QVERIFY(wrong != plain);
}

void TestContainer::decryptNamesThePlainFile_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("plain");
    QTest::newRow("report") << QStringLiteral("report.txt.crp") << QStringLiteral("report.txt");
    // The ending is recognised in either case, and the rest of the name keeps its spelling.
    QTest::newRow("upper case ending") << QStringLiteral("REPORT.TXT.CRP") << QStringLiteral("REPORT.TXT");
    QTest::newRow("no extension") << QStringLiteral("x.crp") << QStringLiteral("x");
}

void TestContainer::decryptNamesThePlainFile() {
    QFETCH(QString, container);
    QFETCH(QString, plain);
    const QByteArray bytes = "twelve bytes";
    WriteAll(Path(QStringLiteral("src")), bytes);
    // Writes to the given name, not to one derived from the source, so the container can have any
    // name a row asks for.
    EncryptFileTo(Path(QStringLiteral("src")), Path(container), Phrase);
    QVERIFY(QFile::remove(Path(QStringLiteral("src"))));
    DecryptContainer(Path(container), Phrase);
    QCOMPARE(ReadAll(Path(plain)), bytes);
    // Exactly two files may remain, so decryption must keep the container and clear away whatever
    // it used on the way. The plain name is the front part of the container name and sorts first.
    QCOMPARE(Entries(FDir->path()), (QStringList{plain, container}));
}

void TestContainer::decryptRefusesOtherNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("other ending") << QStringLiteral("data.bin");
    // Removing the ending from this name would leave no name for the plain file.
    QTest::newRow("ending only") << QStringLiteral(".crp");
    QTest::newRow("ending without dot") << QStringLiteral("backupcrp");
}

void TestContainer::decryptRefusesOtherNames() {
    QFETCH(QString, name);
    WriteAll(Path(name), "contents");
    const QString error = ErrorOf([&] { DecryptContainer(Path(name), Phrase); });
    QVERIFY2(error.contains(Path(name)) && error.contains(QStringLiteral("\".crp\"")), qPrintable(error));
    // A refused name must not lead to any new file, not even an empty one.
    QCOMPARE(Entries(FDir->path()), QStringList{name});
}

void TestContainer::fileErrorsNameTheFile_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("named");
    QTest::newRow("encrypt, missing file") << 0 << QStringLiteral("missing.txt");
    // QString::arg would replace %1 and %3 if the path were put into the message before the other
    // arguments. The name has to come through unchanged.
    QTest::newRow("encrypt, name with placeholders") << 0 << QStringLiteral("100%3 %1.txt");
    // Opening a pipe for reading waits until something opens it for writing, which nobody does
    // here. It has to be refused without that wait.
    QTest::newRow("encrypt, a pipe") << 0 << QStringLiteral("pipe");
    QTest::newRow("decrypt, missing container") << 1 << QStringLiteral("missing.txt.crp");
    QTest::newRow("encrypt, missing target folder") << 2 << QStringLiteral("nofolder/out.crp");
    QTest::newRow("decrypt, missing target folder") << 3 << QStringLiteral("nofolder/out.txt");
}

void TestContainer::fileErrorsNameTheFile() {
    QFETCH(int, operation);
    QFETCH(QString, named);
    WriteAll(Path(QStringLiteral("present")), "present");
    const QString present = Path(QStringLiteral("present"));
    QStringList expected{QStringLiteral("present")};
    if (named == QStringLiteral("pipe")) {
        QVERIFY(mkfifo(QFile::encodeName(Path(named)).constData(), 0600) == 0);
        // The list is compared in name order, and "pipe" sorts before "present".
        expected.prepend(named);
    }
    const QString error = ErrorOf([&] {
        // The number comes from the data row: 0 and 1 derive the target name from the source,
        // while 2 and 3 are given a target in a folder that does not exist.
        switch (operation) {
        case 0:
            EncryptToContainer(Path(named), Phrase);
            break;
        case 1:
            DecryptContainer(Path(named), Phrase);
            break;
        case 2:
            EncryptFileTo(present, Path(named), Phrase);
            break;
        case 3:
            DecryptFileTo(present, Path(named), Phrase);
            break;
        }
    });
    QVERIFY2(error.contains(QLatin1Char('"') + Path(named) + QLatin1Char('"')), qPrintable(error));
    QCOMPARE(Entries(FDir->path()), expected);
}

void TestContainer::failedWriteKeepsTheOldTarget_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("encrypt") << true;
    QTest::newRow("decrypt") << false;
}

void TestContainer::failedWriteKeepsTheOldTarget() {
    QFETCH(bool, encrypt);
    // Both directions read big.crp and write to big. Encryption is told that target, and
    // decryption gets it by dropping the ending. Any bytes will do as a container, so one source
    // serves both rows.
    const QString source = Path(QStringLiteral("big.crp")), target = Path(QStringLiteral("big"));
    WriteAll(source, TestBytes(300000, 4));
    WriteAll(target, "the file that was there");
    QString error;
    {
        // Both files were written before this point, because the source of 300000 bytes would
        // itself break the limit of 100000. The block ends before the checks, which lifts the
        // limit again.
        FileSizeLimit limit(100000);
        if (!limit.Active())
            QSKIP("cannot lower the file size limit");
        error = ErrorOf([&] {
            if (encrypt)
                EncryptFileTo(source, target, Phrase);
            else
                DecryptContainer(source, Phrase);
        });
    }
    QVERIFY2(error.contains(QLatin1Char('"') + target + QLatin1Char('"')), qPrintable(error));
    QCOMPARE(ReadAll(target), QByteArray("the file that was there"));
    // Besides the untouched target, the partly written output must be gone.
    QCOMPARE(Entries(FDir->path()), (QStringList{QStringLiteral("big"), QStringLiteral("big.crp")}));
}

void TestContainer::filesOf4GiBAreRefused_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("encrypt") << true;
    QTest::newRow("decrypt") << false;
}

// The stream operations count bytes in a quint32, which ends at 4294967295, one short of 4 GiB.
// The size has to be refused up front, and the existing target must stay as it was.
void TestContainer::filesOf4GiBAreRefused() {
    QFETCH(bool, encrypt);
    const QString source = Path(QStringLiteral("huge.crp")), target = Path(QStringLiteral("huge"));
    {
        QFile sparse(source);
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data, so the file takes up little space where
        // sparse files are supported. It is exactly as long as ContainerSizeLimit, which shows
        // that the limit itself is already too large.
        if (!sparse.resize(ContainerSizeLimit))
            QSKIP("no sparse 4 GiB file on this file system");
    }
    WriteAll(target, "the file that was there");
    const QString error = ErrorOf([&] {
        if (encrypt)
            EncryptFileTo(source, target, Phrase);
        else
            DecryptContainer(source, Phrase);
    });
    QVERIFY2(error.contains(QLatin1Char('"') + source + QLatin1Char('"')), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("4 GiB")) && error.contains(QStringLiteral("4294967296")),
             qPrintable(error));
    QCOMPARE(ReadAll(target), QByteArray("the file that was there"));
    QCOMPARE(Entries(FDir->path()), (QStringList{QStringLiteral("huge"), QStringLiteral("huge.crp")}));
}

// Creates a core application without any user interface, so the tests run on machines without a
// display.
QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
