// Throughput of container encryption and decryption against `openssl enc -bf-cbc` on the same
// file in the same run, and the peak memory of our side.

#include "BenchFiles.h"
#include "OpensslBlowfish.h"
#include "crypto/Container.h"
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
    QElapsedTimer timer;
    timer.start();
    ok = run() && ok;
    return std::min(best, double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (sizeMiB <= 0 || sizeMiB >= 4096 || runs <= 0 || openssl.isEmpty()) {
        std::fprintf(stderr, "usage: bench_crypto [MiB below 4096] [runs]; needs the openssl command\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.bin"));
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
    const QByteArray iv(8, '\x5a');
    auto runOpenssl = [&](bool decrypt, const QString& in, const QString& out) {
        const QStringList args = OpensslBlowfishCbcArguments(key, iv, in, out, decrypt);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(openssl, args);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    auto guarded = [](const std::function<void()>& f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    };

    const long rssBefore = PeakRssKib();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double refEnc = inf, refDec = inf, ourEnc = inf, ourDec = inf;
    bool ok = true;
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
    if (!SameContent(plain, oursBack) || !SameContent(plain, refBack)) {
        std::fprintf(stderr, "a round trip did not give the file back\n");
        return 1;
    }

    const double mb = double(size) / 1e6;
    std::printf("file: %lld MiB, best of %d runs, MB = 10^6 bytes\n", sizeMiB, runs);
    std::printf("encrypt  ours %8.1f MB/s   openssl %8.1f MB/s\n", mb / ourEnc, mb / refEnc);
    std::printf("decrypt  ours %8.1f MB/s   openssl %8.1f MB/s\n", mb / ourDec, mb / refDec);
    std::printf("peak RSS: %ld KiB (%ld KiB before the first container)\n", PeakRssKib(), rssBefore);
    std::printf("RESULT encrypt_ratio=%.3f decrypt_ratio=%.3f peak_rss_kib=%ld\n", refEnc / ourEnc,
                refDec / ourDec, PeakRssKib());
    return 0;
}
