// Renders the README's pictures: the window logged in to the mail stack with a few folders and
// files, the login dialog, every tab of the options dialog, the progress dialog during an upload and the
// about box. Usage (scripts/screenshots does all of it): STOWBOX_MAILSTACK_ENV=... stowbox_screenshots DIR
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "base/EStowboxError.h"
#include "storage/UGMailStorage.h"
#include "ui/FormStyle.h"
#include "ui/MainForm.h"
#include "ui/TFolderTree.h"
#include "ui/TProgressDisplay.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmLogin.h"
#include "ui/UfrmProgress.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

struct TQuit {};

// A plain window frame with its caption, as a desktop would draw it around the client area.
QImage Framed(QWidget* window) {
    const QPixmap client = window->grab();
    constexpr int border = 1, caption = 22;
    QImage image(client.width() + 2 * border, client.height() + caption + border, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x3a, 0x5a, 0x8c));
    QLinearGradient bar(0, 0, 0, caption);
    bar.setColorAt(0, QColor(0x4f, 0x7c, 0xc0));
    bar.setColorAt(1, QColor(0x2f, 0x5a, 0x9c));
    p.fillRect(QRect(0, 0, image.width(), caption), bar);
    QFont font = window->font();
    font.setBold(true);
    font.setPointSize(9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, image.width() - 16, caption), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawPixmap(border, caption, client);
    return image;
}

void Save(QWidget* window, const QString& dir, const char* name) {
    const QString path = QDir(dir).filePath(QLatin1String(name));
    if (!Framed(window).save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Empties the account's storage and stores a few folders and files.
void Seed(const TMailStack& stack, const QTemporaryDir& dir) {
    TStorageEngine engine;
    TStorageOptions options;
    options.CaFile = stack.CaFile;
    engine.SetOptions(options);
    engine.Configure(true, true, stack.Host, stack.User1, stack.Password1, stack.Host, stack.User1,
                     stack.Password1, stack.ImapsPort, stack.SubmissionPort, true);
    QStringList folders = engine.ListFolders();
    // Children first: a mailbox with children cannot go.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString& folder : folders) {
        if (folder.contains(QLatin1Char('/')))
            engine.DeleteFolder(folder);
    }
    engine.DeleteFiles(QStringLiteral("/"), engine.ListFiles(QStringLiteral("/")));
    for (const char* folder : {"Documents", "Documents/Invoices", "Photos", "Photos/2024", "Projects"})
        engine.CreateFolder(QStringLiteral("_SB/") + QLatin1String(folder));
    engine.UploadFiles({WriteTestFile(dir.path(), QStringLiteral("budget-2024.xlsx"), 34816),
                        WriteTestFile(dir.path(), QStringLiteral("notes.txt"), 2150),
                        WriteTestFile(dir.path(), QStringLiteral("passport-scan.pdf"), 412672),
                        WriteTestFile(dir.path(), QStringLiteral("holiday.jpg"), 187904)},
                       QStringLiteral("/"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(FormFont());
    UseFallbackIconTheme();
    const QStringList args = app.arguments();
    const auto stack = TMailStack::FromEnvironment();
    if (args.size() != 2 || !stack) {
        std::fprintf(stderr, "usage: STOWBOX_MAILSTACK_ENV=FILE stowbox_screenshots DIR\n");
        return 2;
    }
    const QString out = args.at(1);
    QDir().mkpath(out);
    QTemporaryDir dir;
    Seed(*stack, dir);
    const QString settings = dir.filePath(QStringLiteral("settings.conf"));
    WriteStackSettings(settings, *stack);

    TForm6 form({settings, [] { throw TQuit(); }, QString(), UnreachableVersionService});
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        auto* login = static_cast<TfrmLogin*>(modal);
        login->edtUsername->setText(stack->User1);
        login->edtPassword->setText(stack->Password1);
        Save(login, out, "login.png");
        login->OkButton()->click();
    });
    form.FormCreate();
    form.show();
    form.trvFolders->expandAll();
    form.trvFolders->setFocus();
    QApplication::processEvents();
    Save(&form, out, "main.png");
    form.actViewIconsExecute();
    QApplication::processEvents();
    Save(&form, out, "icons.png");
    form.actViewDetailsExecute();

    // Every tab of Options, the first as the README's main picture of it.
    driver.Then([&](QWidget* modal) {
        auto* options = qobject_cast<TfrmConfig*>(modal);
        const char* names[] = {"options.png", "options-signin.png", "options-encryption.png",
                               "options-uploads.png"};
        for (int tab = 0; options && tab < options->pgcOptions->count() && tab < 4; ++tab) {
            options->pgcOptions->setCurrentIndex(tab);
            QApplication::processEvents();
            Save(modal, out, names[tab]);
        }
        TModalDriver::Click(modal, QStringLiteral("Cancel"));
    });
    form.actOptionsExecute();

    driver.Then([&](QWidget* modal) {
        Save(modal, out, "about.png");
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    form.actAboutExecute();

    // The progress dialog once it can tell the rate and the time left; then Cancel, so the picture
    // does not wait for the rest of a large upload.
    bool taken = false;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        TfrmProgress* progress = form.Progress().ProgressDialog();
        if (!taken && progress && progress->lblDetail->text().contains(QStringLiteral(" left"))) {
            taken = true;
            Save(progress, out, "progress.png");
            progress->btnCancel->click();
        }
    });
    sampler.start();
    try {
        form.UploadToSelectedFolder(
            {WriteTestFile(dir.path(), QStringLiteral("vacation-video.mp4"), 256 * 1024 * 1024)});
    } catch (const EStowboxError& e) {
        if (e.Kind() != TErrorKind::ekCancelled)
            throw;
    }
    sampler.stop();
    if (!taken)
        qFatal("the upload showed no progress to take");
    return driver.Unexpected().isEmpty() ? 0 : 1;
}
