// A large file through the main window as a user moves it: dropped from the desktop onto a
// folder, then saved with the Download command, offscreen, on the mail stack scripts/bench
// starts. The file goes in chunks when it passes the message limit, the settings' MaxMessageSize
// or the server's own. Reports the speed each way and the peak memory of the whole process.
//
//   bench_window_transfer [MiB] [LIMIT]    defaults 1024 and 25000000; LIMIT 0 leaves the limit
//                                          to the server (a stack started with MAILSTACK_SIZE_LIMIT)

#include "BenchFiles.h"
#include "BenchMailbox.h"
#include "LocalStackSettings.h"
#include "TLoginFiller.h"
#include "storage/TChunkSets.h"
#include "storage/UGMailStorage.h"
#include "ui/FormStyle.h"
#include "ui/MainForm.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Loopback port 1: the window's start-up version check fails at once and nothing leaves the machine.
const QString NoVersionService = QStringLiteral("http://127.0.0.1:1/services/VersionInfo.asmx");

// Thrown by the quit callback given to the window, so a refused login unwinds out of FormCreate.
// It is not a std::exception, so the try around FormCreate has to turn it into an error that main
// can print.
struct TQuitCalled {};

// Throws rather than exits, so the folder cleanup, the window and the temporary directory are
// unwound before main prints the text and returns 1.
[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// Settings are written first, then the window logs in, uploads by drop, lists, downloads and
// compares. A failure at any step leaves through Fail, so the RESULT line appears only after a
// download identical to the file.
int Run(const TBenchAccount& account, qint64 sizeMiB, qint64 limit) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("cannot make a temporary directory"));
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString plain = dir.filePath(QStringLiteral("window-%1.bin").arg(tag));
    const QString saved = dir.filePath(QStringLiteral("saved.bin"));
    std::printf("writing the %lld MiB test file\n", sizeMiB);
    std::fflush(stdout);
    if (!WritePatternFile(plain, sizeMiB * MiB))
        Fail(QStringLiteral("cannot write the %1 MiB test file").arg(sizeMiB));

    const QString settings = dir.filePath(QStringLiteral("Stowbox.conf"));
    WriteLocalStackSettings(settings, account.Host, account.ImapsPort, account.SubmissionPort,
                            account.CaFile);
    // The temporary QSettings writes the value out when it is destroyed at the end of this
    // statement, before the window is given the path. With limit 0 the key stays unset.
    if (limit > 0)
        QSettings(settings, QSettings::IniFormat).setValue(QStringLiteral("MaxMessageSize"), limit);

    // Must exist before FormCreate, whose login it answers; the texts it collects in Refused()
    // explain later failures.
    TLoginFiller modals(account.User, account.Password);
    TForm6 form({settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), NoVersionService});
    try {
        form.FormCreate();
    } catch (const TQuitCalled&) {
        Fail(QStringLiteral("the window's login failed: ") + modals.Refused().join(QStringLiteral("; ")));
    }
    form.show();
    QCoreApplication::processEvents();
    // The baseline, read after login and before any transfer, to set against the peak at the end.
    const long readyKib = PeakRssKib();

    const QString mailbox = QStringLiteral("_SB/window-transfer-") + tag;
    TGmailStorageImpl& storage = *form.Storage();
    storage.CreateFolder(mailbox);
    // Declared after the form, so it is destroyed first, while the storage it refers to still
    // exists.
    const TFolderCleanup cleanup{storage, mailbox};
    // The folder was created directly in the storage, so its tree node is added here to give the
    // drop a target.
    QTreeWidgetItem* node = form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), mailbox);
    form.ShowFolderFiles(node);

    std::printf("upload: dropped on the folder\n");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    form.WMDropFiles({plain}, node);
    // Read as soon as the call returns, so the figure covers the upload but not the listing that
    // follows.
    const double put = Seconds(timer);
    form.ShowFolderFiles(node);
    const TFileInfos listed = form.FileList().SelectedFileInfos();
    // Exactly one selected file of the full size is required: 1024 MiB must list as 1073741824
    // bytes, not as the size of one chunk.
    if (listed.size() != 1 || listed.first()->Size != sizeMiB * MiB)
        Fail(QStringLiteral("the window does not list the uploaded file whole; refused: %1")
                 .arg(modals.Refused().join(QStringLiteral("; "))));
    // A file without a chunk set counts as one message. With the defaults, 1073741824 / 25000000
    // means at least 43 chunks, even before any encoding overhead.
    const int chunks = listed.first()->Chunks ? int(listed.first()->Chunks->Chunks.size()) : 1;

    // The save dialog is answered with the path as a user would type it.
    modals.SetOtherModals([&saved](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        dialog->selectFile(saved);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    });
    std::printf("download: the Download command\n");
    std::fflush(stdout);
    timer.start();
    form.actDownloadFileExecute();
    const double get = Seconds(timer);
    // Checked before the contents, so an error shown by the window is reported in its own words
    // rather than as a differing file.
    if (!modals.Refused().isEmpty())
        Fail(QStringLiteral("the window said: %1").arg(modals.Refused().join(QStringLiteral("; "))));
    if (!SameContent(plain, saved))
        Fail(QStringLiteral("the saved file differs from the uploaded one"));
    const long peakKib = PeakRssKib();

    // Decimal megabytes: 1024 MiB is 1073.7 MB, so a transfer of 10 s prints as 107.4 MB/s.
    const double mb = double(sizeMiB * MiB) / 1e6;
    std::printf("\nfile: %lld MiB in %d message(s)%s\n", sizeMiB, chunks,
                limit > 0 ? qPrintable(QStringLiteral(", MaxMessageSize %1").arg(limit)) : "");
    std::printf("upload by drop     %8.1f MB/s %8.2f s\n", mb / put, put);
    std::printf("Download command   %8.1f MB/s %8.2f s\n", mb / get, get);
    std::printf("peak RSS of the window process %ld KiB (%ld KiB once logged in)\n", peakKib, readyKib);
    std::printf("RESULT window_put_mb_s=%.1f window_get_mb_s=%.1f window_chunks=%d window_rss_kib=%ld "
                "window_rss_ready_kib=%ld\n",
                mb / put, mb / get, chunks, peakKib, readyKib);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks the platform plugin when constructed; a platform
    // already set in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseFallbackIconTheme();
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 limit = argc > 2 ? QByteArray(argv[2]).toLongLong() : 25000000;
    // Text that is not a number converts to 0, which is refused as a size. Exit code 2 means bad
    // arguments or no mail stack, 1 a failed run.
    if (sizeMiB <= 0 || limit < 0) {
        std::fprintf(stderr, "usage: bench_window_transfer [MiB] [LIMIT]\n");
        return 2;
    }
    const std::optional<TBenchAccount> account = TBenchAccount::FromEnvironment(2);
    if (!account) {
        std::fprintf(stderr, "bench_window_transfer: STOWBOX_MAILSTACK_ENV names no mail stack env file; "
                             "run it through scripts/bench\n");
        return 2;
    }
    try {
        return Run(*account, sizeMiB, limit);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window_transfer: %s\n", e.what());
        return 1;
    }
}
