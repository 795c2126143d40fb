// The main window listing a folder of stored files (ShowFolderFiles: the engine's listing plus
// the entries, sizes and icons) against the engine's ListFiles alone, alternating in one run on
// the local mail stack that scripts/bench names in STOWBOX_MAILSTACK_ENV.
//
//   bench_gui_list [files] [runs]     defaults: 10000 files, best of 5 runs

#include "BenchMailbox.h"
#include "LocalStackSettings.h"
#include "TLoginFiller.h"
#include "storage/UGMailStorage.h"
#include "ui/FormStyle.h"
#include "ui/MainForm.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

const QString Mailbox = QStringLiteral("_SB/guibench");
// Loopback port 1: the window's start-up version check fails at once and nothing leaves the machine.
const QString NoVersionService = QStringLiteral("http://127.0.0.1:1/services/VersionInfo.asmx");

// Ended the window's login: the login did not succeed.
struct TQuitCalled {};

// Names whose extensions the icon lookup has to tell apart, some without one, and sizes from
// empty to a few hundred kilobytes.
TBenchFile BenchFile(int index) {
    static const char* const Stems[] = {"report", "notes",  "holiday photo", "letter",
                                        "backup", "README", "invoice",       "track"};
    static const char* const Extensions[] = {".pdf", ".txt", ".jpg",  ".docx", ".dat",    "", ".png",
                                             ".zip", ".mp3", ".xlsx", ".html", ".tar.gz", ""};
    constexpr int StemCount = int(std::size(Stems)), ExtensionCount = int(std::size(Extensions));
    TBenchFile file;
    file.Name = QStringLiteral("%1 %2%3")
                    .arg(QLatin1String(Stems[index % StemCount]))
                    .arg(index, 5, 10, QLatin1Char('0'))
                    .arg(QLatin1String(Extensions[index % ExtensionCount]));
    if (index % 97 == 0)
        file.Size = 0;
    else if (index % 100 == 1)
        file.Size = 50000 + (index * 7919) % 200000;
    else
        file.Size = 100 + (index * 7919) % 8000;
    return file;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

struct TTimes {
    double Best = std::numeric_limits<double>::infinity();
    double First = -1;

    void Add(double seconds) {
        Best = std::min(Best, seconds);
        if (First < 0)
            First = seconds;
    }
};

int Run(const TBenchAccount& account, int files, int runs) {
    QElapsedTimer timer;
    timer.start();
    const int appended = FillMailbox(account, Mailbox, files, BenchFile);
    if (appended == 0)
        std::printf("%s already holds %d stored-file messages\n", qPrintable(Mailbox), files);
    else
        std::printf("filled %s with %d stored-file messages (%d appended by APPEND) in %.2f s\n",
                    qPrintable(Mailbox), files, appended, Seconds(timer));
    std::fflush(stdout);

    const QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        throw std::runtime_error("cannot make a temporary directory for the settings");
    const QString settings = settingsDir.filePath(QStringLiteral("Stowbox.conf"));
    WriteLocalStackSettings(settings, account.Host, account.ImapsPort, account.SubmissionPort,
                            account.CaFile);

    TLoginFiller login(account.User, account.Password);
    TForm6 form({settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), NoVersionService});
    try {
        form.FormCreate();
    } catch (const TQuitCalled&) {
        throw std::runtime_error("the window's login failed: " +
                                 login.Refused().join(QStringLiteral("; ")).toStdString());
    }
    form.show();
    QCoreApplication::processEvents();
    QTreeWidgetItem* node = form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), Mailbox);

    TTimes window, engine, paint;
    qsizetype listed = -1;
    int shown = -1;
    const auto listAlone = [&] {
        QElapsedTimer t;
        t.start();
        listed = form.Storage()->ListFiles(Mailbox).size();
        engine.Add(Seconds(t));
    };
    const auto showInWindow = [&] {
        QElapsedTimer t;
        t.start();
        form.ShowFolderFiles(node);
        window.Add(Seconds(t));
        shown = form.FileList().Count();
        // What the user waits for next: layout and painting of the new entries.
        t.start();
        QCoreApplication::processEvents();
        paint.Add(Seconds(t));
    };
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first, so neither always meets the server's warmer caches.
        if (run % 2 == 0) {
            listAlone();
            showInWindow();
        } else {
            showInWindow();
            listAlone();
        }
    }
    if (listed != files || shown != files) {
        std::fprintf(stderr, "bench_gui_list: ListFiles gave %lld and the window shows %d of %d files\n",
                     qlonglong(listed), shown, files);
        return 1;
    }
    if (!login.Refused().isEmpty())
        std::printf("closed unanswered: %s\n", qPrintable(login.Refused().join(QStringLiteral("; "))));

    const double ratio = window.Best / engine.Best;
    std::printf("ListFiles alone (connect, login, select, search, fetch, parse): %.3f s  best of %d\n",
                engine.Best, runs);
    std::printf("ShowFolderFiles (the same, then entries, sizes, icons):         %.3f s  best of %d"
                " (first %.3f s)\n",
                window.Best, runs, window.First);
    std::printf("painting the list afterwards (not in the ratio):               %.3f s  best of %d\n",
                paint.Best, runs);
    std::printf("RESULT gui_list_ratio=%.3f files=%d\n", ratio, files);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Icons as the program looks them up.
    UseFallbackIconTheme();
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (files <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_gui_list [files] [runs]\n");
        return 2;
    }
    const std::optional<TBenchAccount> account = TBenchAccount::FromEnvironment(2);
    if (!account) {
        std::fprintf(stderr, "bench_gui_list: STOWBOX_MAILSTACK_ENV names no mail stack env file; "
                             "run it through scripts/bench\n");
        return 2;
    }
    try {
        return Run(*account, files, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_gui_list: %s\n", e.what());
        return 1;
    }
}
