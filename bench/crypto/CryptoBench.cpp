// Throughput of container encryption and decryption against `openssl enc` on the same file in
// the same run: format 1 against -bf-cbc, format 2 against -chacha20 (the same stream cipher,
// without the authentication format 2 adds). And the peak memory of our side.

#include "BenchFiles.h"
#include "OpensslBlowfish.h"
#include "crypto/Container.h"
#include "crypto/ContainerKeys.h"
#include "crypto/TBlowfish.h"
#include "crypto/TSha1.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Best of the runs: the least disturbed by other work on the machine.
double BestSeconds(double best, const std::function<bool()>& run, bool& ok) {
    // Measures one run and returns the smaller of it and best. Callers start best at infinity, so
    // the first run replaces it.
    QElapsedTimer timer;
    timer.start();
    // run() stands on the left so it is executed even when an earlier step has failed, and a false
    // ok stays false. The time of a failed run still enters the minimum, so the results count only
    // while ok is true.
    ok = run() && ok;
    return std::min(best, double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // Text that is not a number parses to 0 and is refused here. The largest size let through,
    // 4095 MiB, is 4,293,918,720 bytes, just under 2^32.
    if (sizeMiB <= 0 || sizeMiB >= 4096 || runs <= 0 || openssl.isEmpty()) {
        std::fprintf(stderr, "usage: bench_crypto [MiB below 4096] [runs]; needs the openssl command\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.bin"));
    // EncryptToContainer is given only the plain path, so this name has to match the one it
    // writes: the input's name with .crp added.
    const QString ours = plain + QStringLiteral(".crp"), oursBack = dir.filePath(QStringLiteral("ours.out"));
    const QString ref = dir.filePath(QStringLiteral("ref.crp")),
                  refBack = dir.filePath(QStringLiteral("ref.out"));
    const qint64 size = sizeMiB * MiB;
    if (!dir.isValid() || !WritePatternFile(plain, size)) {
        std::fprintf(stderr, "cannot write the %lld MiB test file\n", sizeMiB);
        return 1;
    }
    const QByteArray passphrase = "benchmark passphrase";

    // The openssl command takes at most 16 key bytes; the key length does not change Blowfish's speed.
    const QByteArray key = QCryptographicHash::hash(passphrase, QCryptographicHash::Sha1).left(16);
    // Blowfish works on 8-byte blocks, so CBC takes an IV of 8 bytes.
    const QByteArray iv(8, '\x5a');
    // One whole openssl process per call, so its start and exit are part of the reference time,
    // while our side runs inside this process. True only for a normal exit with code 0; the wait
    // has no time limit.
    auto runOpenssl = [&](bool decrypt, const QString& in, const QString& out) {
        const QStringList args = OpensslBlowfishCbcArguments(key, iv, in, out, decrypt);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(openssl, args);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    // Turns an exception into false, so our side reports failure to BestSeconds the same way the
    // openssl side does.
    auto guarded = [](const std::function<void()>& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    };

    // A peak never falls again, so each reading has to be taken before the next, heavier stage
    // begins.
    const long rssBefore = PeakRssKib();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double refEnc = inf, refDec = inf, ourEnc = inf, ourDec = inf;
    bool ok = true;
    // Within a round encryption comes before decryption, which reads the file just made. After a
    // failure the round's remaining steps still run, but no new round starts.
    for (int run = 0; run < runs && ok; ++run) {
        refEnc = BestSeconds(
            refEnc, [&] { return runOpenssl(false, plain, ref); }, ok);
        ourEnc = BestSeconds(
            ourEnc, [&] { return guarded([&] { EncryptToContainer(plain, passphrase); }); }, ok);
        refDec = BestSeconds(
            refDec, [&] { return runOpenssl(true, ref, refBack); }, ok);
        ourDec = BestSeconds(
            ourDec, [&] { return guarded([&] { DecryptFileTo(ours, oursBack, passphrase); }); }, ok);
    }
    if (!ok) {
        std::fprintf(stderr, "a run failed (does openssl have the legacy provider?)\n");
        return 1;
    }
    // Compared once and outside the timing, so reading the files back costs neither side anything.
    if (!SameContent(plain, oursBack) || !SameContent(plain, refBack)) {
        std::fprintf(stderr, "a round trip did not give the file back\n");
        return 1;
    }
    // Has to be read before the format 2 key derivation below, whose memory would otherwise be
    // counted as format 1's.
    const long rssFormat1 = PeakRssKib();

    // Format 2: the key is derived once per run, as in use, so it is derived before timing.
    const TFormat2Keying keying{passphrase, QByteArray(16, '\x33'), TKeyDerivation()};
    // The returned key is dropped: the call is there so the derivation is not part of the timed
    // runs, which use the same passphrase, salt and parameters.
    ContainerKeyFor(keying.Passphrase, keying.Salt, keying.Derivation);
    // openssl takes the key and IV as hex: 32 bytes become 64 digits, and the 16 IV bytes become
    // 32.
    const QString chachaKey = QString::fromLatin1(QByteArray(32, '\x42').toHex());
    const QString chachaIv = QString::fromLatin1(QByteArray(16, '\x07').toHex());
    // There is no decrypt flag: a stream cipher XORs the data with its key stream, so the same
    // call with the same key and IV also gives the plain text back.
    auto runChacha = [&](const QString& in, const QString& out) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(openssl, {QStringLiteral("enc"), QStringLiteral("-chacha20"), QStringLiteral("-K"),
                                chachaKey, QStringLiteral("-iv"), chachaIv, QStringLiteral("-in"), in,
                                QStringLiteral("-out"), out});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    // Separate minimums, because the format 1 times are needed again for the comparison between
    // the formats. The files are reused and now hold format 2 and ChaCha20 data.
    double refEnc2 = inf, refDec2 = inf, ourEnc2 = inf, ourDec2 = inf;
    for (int run = 0; run < runs && ok; ++run) {
        refEnc2 = BestSeconds(
            refEnc2, [&] { return runChacha(plain, ref); }, ok);
        ourEnc2 = BestSeconds(
            ourEnc2, [&] { return guarded([&] { EncryptFileToFormat2(plain, ours, keying, {}); }); }, ok);
        refDec2 = BestSeconds(
            refDec2, [&] { return runChacha(ref, refBack); }, ok);
        ourDec2 = BestSeconds(
            ourDec2, [&] { return guarded([&] {
                               DecryptAnyFileTo(ours, oursBack, {passphrase, true});
                           }); },
            ok);
    }
    if (!ok || !SameContent(plain, oursBack) || !SameContent(plain, refBack)) {
        std::fprintf(stderr, "a format-2 run failed or did not give the file back\n");
        return 1;
    }

    // Rates use decimal megabytes: 256 MiB is 268.4 MB, so a best time of 0.5 s prints as 536.9
    // MB/s.
    const double mb = double(size) / 1e6;
    std::printf("file: %lld MiB, best of %d runs, MB = 10^6 bytes\n", sizeMiB, runs);
    std::printf("encrypt  ours %8.1f MB/s   openssl %8.1f MB/s\n", mb / ourEnc, mb / refEnc);
    std::printf("decrypt  ours %8.1f MB/s   openssl %8.1f MB/s\n", mb / ourDec, mb / refDec);
    std::printf("format 2 encrypt  ours %8.1f MB/s   openssl chacha20 %8.1f MB/s\n", mb / ourEnc2,
                mb / refEnc2);
    std::printf("format 2 decrypt  ours %8.1f MB/s   openssl chacha20 %8.1f MB/s\n", mb / ourDec2,
                mb / refDec2);
    // Old time over new time, so above 1 means format 2 is faster: 1.2 s against 0.4 s gives
    // 3.00x.
    std::printf("format 2 against format 1: encrypt %.2fx, decrypt %.2fx\n", ourEnc / ourEnc2,
                ourDec / ourDec2);
    std::printf("peak RSS: %ld KiB after format 1 (%ld KiB before the first container); %ld KiB after "
                "format 2, whose key derivation alone takes %u KiB\n",
                rssFormat1, rssBefore, PeakRssKib(), keying.Derivation.MemLimitKiB);
    // The ratios are openssl's time over ours, so higher is better for us: 1 s against our 2 s
    // gives 0.500.
    std::printf("RESULT encrypt_ratio=%.3f decrypt_ratio=%.3f peak_rss_kib=%ld f2_encrypt_ratio=%.3f "
                "f2_decrypt_ratio=%.3f f2_vs_f1_encrypt=%.3f f2_vs_f1_decrypt=%.3f f2_peak_rss_kib=%ld\n",
                refEnc / ourEnc, refDec / ourDec, rssFormat1, refEnc2 / ourEnc2, refDec2 / ourDec2,
                ourEnc / ourEnc2, ourDec / ourDec2, PeakRssKib());
    return 0;
}
