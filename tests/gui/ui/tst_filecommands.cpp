// The file list's commands and the drops on the window, in a logged-in window against Postfix and
// Dovecot (bob's account): download, open, delete, moving files by a drop on a folder node, files
// dropped from the desktop, and the two views. Results are checked on the server by an engine of
// the test's own.
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TEngineGateway.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"
#include "ui/TSmallDragView.h"
#include "ui/UfrmConfig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

namespace {

// Thrown by the quit callback that OpenWindow gives the window, so a request to quit surfaces as
// an exception instead of ending the test process.
struct TQuitCalled {};

// Data is the plain content. Append composes the stored message from it, and ServerContent returns
// decrypted bytes that can be compared with it directly.
struct TStored {
    QString Name;
    QByteArray Data;
};
using TStoredFiles = QList<TStored>;

// Names what goes, and from where.
const QString DeleteQuestion =
    QStringLiteral("Confirm | Delete these 2 files (40 bytes) from gui-files?\na.txt\nc.txt");

// Keeps order and duplicates, so a comparison with the result also checks the order in which the
// files were listed.
QStringList Names(const TFileInfos& files) {
    QStringList names;
    for (const auto& file : files)
        names << file->FileName;
    return names;
}

// Reads column 0 of the details tree in row order, so the result follows the current sort. It
// serves while the icons are shown too, as viewAndSortRemembered does.
QStringList ListedNames(const TForm6& form) {
    QStringList names;
    for (int i = 0; i < form.lstFiles->topLevelItemCount(); ++i)
        names << form.lstFiles->topLevelItem(i)->text(0);
    return names;
}

// Asks the form's file list rather than one of the two widgets, so the same check works in the
// details and in the icons. The names come in list order, whatever the order of selecting.
QStringList SelectedNames(const TForm6& form) {
    return Names(form.FileList().SelectedFileInfos());
}

// Selects these rows, in this order, as clicks with Ctrl would; the last becomes the current one.
void Select(TForm6& form, const QList<int>& rows) {
    // The flags hold no Clear, so each row is added to the selection, and the old selection has to
    // be cleared first. With {3, 2, 1} the rows 1 to 3 end up selected and row 1 is the current
    // one.
    QItemSelectionModel* selection = form.lstFiles->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->setCurrentIndex(form.lstFiles->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Returns null for a modal of another kind, after closing it so that the command waiting on it can
// return. The warning names the modal; the step then has nothing to fill in.
QFileDialog* FileDialog(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
        qWarning("expected a file dialog, got \"%s\"", qPrintable(TModalDriver::Describe(modal)));
        modal->close();
    }
    return dialog;
}

// Confirms the file dialog with this path; where it stays open (a declined question about
// replacing a file), cancels it as the user then would.
void ChooseInFileDialog(QFileDialog* dialog, const QString& path) {
    // In Directory mode a dialog with nothing typed or selected accepts the directory it shows, so
    // going there is enough. In the other modes the path has to be entered as the chosen file.
    if (dialog->fileMode() == QFileDialog::Directory)
        dialog->setDirectory(path);
    else
        dialog->selectFile(path);
    // QFileDialog hides its accept(); the dialog's own checks run all the same.
    static_cast<QDialog*>(dialog)->accept();
    // A declined question makes accept() return with the dialog still open. Without the reject its
    // event loop would go on and the command under test would never return.
    if (dialog->isVisible())
        dialog->reject();
}

// The window's answers to the enter and the drop; the answer to the move is not kept. The defaults
// read as a refused drop.
struct TDropResult {
    bool EnterAccepted = false;
    bool DropAccepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

// Local files dragged from outside onto the window and released at a point of it (window
// coordinates), delivered to the window as the platform delivers them: enter, move, drop.
TDropResult DropFromDesktop(TForm6& form, const QStringList& paths, const QPoint& at) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // The events hold only a pointer to this object. That works with a local one because sendEvent
    // delivers each event before it returns.
    QMimeData data;
    data.setUrls(urls);
    // Sent to the native window and not to a child widget, so that Qt's own routing finds the
    // widget under the point and translates the coordinates. The handle exists only once the
    // window has been created, which OpenWindow ensures by showing it.
    QWindow* window = form.windowHandle();
    TDropResult result;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    result.EnterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    result.DropAccepted = drop.isAccepted();
    result.Action = drop.dropAction();
    return result;
}

} // namespace

// Runs each command against a real account in the same order: Store prepares the folder on the
// server, OpenWindow logs in and selects it, steps are queued on a TModalDriver, and the command
// is triggered. The steps must be queued first, because the trigger returns only after its dialogs
// have closed. Results are then compared twice, in the window's list and on the server through a
// fresh engine, since either could be right while the other is stale.
class TestFileCommands : public QObject {
    Q_OBJECT

public slots:
    // Stands in for the desktop's handler of local files: nothing is launched.
    void openUrlRequested(const QUrl& url) { FOpened << url; }

private:
    // Set by initTestCase and empty if the environment offers no mail stack. The helpers
    // dereference it unchecked, so they may run only after it has been set.
    std::optional<TMailStack> FStack;
    // Lives as long as the test object and holds window.conf and the local files. A second window
    // opened within one test therefore finds the settings the first one left.
    QTemporaryDir FDir;
    // The URLs handed to the desktop in the current test, in order; init empties it.
    QList<QUrl> FOpened;
    // Full mailbox paths, as the engine and FindFolder take them. The window's questions show only
    // the last part, "gui-files". Both folders are deleted at the start and end of the run, so
    // they must not name anything worth keeping.
    const QString FFolder = QStringLiteral("_SB/gui-files");
    const QString FTarget = QStringLiteral("_SB/gui-files-target");

    // Each helper below makes an engine of its own and configures it here, so what it reads comes
    // from the server and not from anything the window's engine remembers.
    void Configure(TStorageEngine& engine) const { FStack->ConfigureEngine(engine, 2); }

    // Deletes only what the server lists, so it also works on an account where neither folder
    // exists yet.
    void RemoveFolders() {
        TStorageEngine engine;
        Configure(engine);
        const QStringList folders = engine.ListFolders();
        for (const QString& folder : {FFolder, FTarget}) {
            if (folders.contains(folder))
                engine.DeleteFolder(folder);
        }
    }

    // Puts a composed message straight into the folder by IMAP, without the window or an upload.
    // Besides preparing folders it plays the other client that stores a file while a window is
    // open. A failed check here leaves only this function: the test is marked as failed, but its
    // caller goes on.
    void Append(const QString& folder, const TStored& file) {
        TStorageEngine engine;
        Configure(engine);
        TImapClient& imap = engine.Imap();
        QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
        const TImapResult result =
            imap.append(folder, {}, ComposeStoredMessage(FStack->User2, file.Name, file.Data));
        // Closed before the result is checked, because a failing QVERIFY2 returns at once and
        // would skip the close.
        imap.close();
        QVERIFY2(result.ok(), result.text().constData());
    }

    // The folder made anew, holding these files in this order.
    void Store(const QString& folder, const TStoredFiles& files) {
        // Deleting the folder first guarantees that it holds exactly these files. The order given
        // matters: tests compare it with the server's order, which the window shows until a sort
        // is chosen.
        TStorageEngine engine;
        Configure(engine);
        if (engine.ListFolders().contains(folder))
            engine.DeleteFolder(folder);
        engine.CreateFolder(folder);
        for (const TStored& file : files)
            Append(folder, file);
    }

    QStringList ServerNames(const QString& folder) {
        TStorageEngine engine;
        Configure(engine);
        return Names(engine.ListFiles(folder));
    }

    // What the server holds for the file of this name, decrypted.
    QByteArray ServerContent(const QString& folder, const QString& name) {
        TStorageEngine engine;
        Configure(engine);
        // Takes the first file of that name if the folder holds several.
        for (const auto& file : engine.ListFiles(folder)) {
            if (file->FileName == name) {
                QTemporaryDir dir;
                engine.DownloadFile(*file, dir.filePath(QStringLiteral("copy")));
                return ReadAll(dir.filePath(QStringLiteral("copy")));
            }
        }
        // A marker instead of an empty array, because empty content is a valid result:
        // b-second.dat is stored with 0 bytes.
        return QByteArrayLiteral("<not stored>");
    }

    // The name may carry a subfolder, which is created on the way: "refused-folder/inside.txt"
    // becomes local/refused-folder/inside.txt. The extra level keeps these files apart from
    // window.conf.
    QString LocalFile(const QString& name, const QByteArray& data) {
        const QString path = FDir.filePath(QStringLiteral("local/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteAll(path, data);
        return path;
    }

    // The window after bob's login, with the test folder selected and listed; null when the login
    // met anything unexpected.
    std::unique_ptr<TForm6> OpenWindow(std::function<bool(const QUrl&)> openWithDesktop = {}) {
        // The path is the same for each window of a test. viewAndSortRemembered opens two in a row
        // and needs the view and sort stored by the first to survive the rewriting of the stack's
        // settings here.
        const QString settings = FDir.filePath(QStringLiteral("window.conf"));
        WriteStackSettings(settings, *FStack);
        auto form =
            std::make_unique<TForm6>(TForm6Setup{settings, [] { throw TQuitCalled(); },
                                                 QStringLiteral("example.test"), UnreachableVersionService});
        // With no function passed, opened files go through QDesktopServices and arrive in FOpened.
        // A function passed by the test receives the URL instead and returns whether a program
        // took the file.
        form->SetOpenWithDesktop(std::move(openWithDesktop));
        {
            // Queued before FormCreate, which opens the login dialog and waits for it. The block
            // ends this driver before the test makes its own: two live drivers would both act on a
            // modal, and this one, out of steps, would reject it.
            TModalDriver login;
            login.Then([&](QWidget* modal) {
                modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User2);
                modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password2);
                TModalDriver::Click(modal, QStringLiteral("OK"));
            });
            form->FormCreate();
            // An error box after the login finds no step left, so the driver has dismissed it and
            // recorded it here. Returning null lets the test stop at its QVERIFY(form) instead of
            // working on a window that is not logged in.
            if (!login.Unexpected().isEmpty()) {
                qWarning("login: %s", qPrintable(login.Unexpected().join(QLatin1String(", "))));
                return nullptr;
            }
        }
        form->show();
        // The node is there only if the folder was on the server when the window read its folders,
        // which is why tests call Store before OpenWindow.
        QTreeWidgetItem* node = form->FolderTree().FindFolder(FFolder);
        if (!node) {
            qWarning("no node for %s", qPrintable(FFolder));
            return nullptr;
        }
        form->trvFolders->setCurrentItem(node);
        return form;
    }

private slots:
    // Qt Test finds these slots by name. initTestCase and cleanupTestCase run once, init and
    // cleanup around each data row, and a slot ending in _data supplies the rows for the test it
    // is named after. A new test has to be declared here to be run.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void downloadOneFile_data();
    void downloadOneFile();
    void downloadSeveralFiles_data();
    void downloadSeveralFiles();
    void downloadAnswerForAll();
    void uploadOfATakenName_data();
    void uploadOfATakenName();
    void cancelTooLateOffersToDelete_data();
    void cancelTooLateOffersToDelete();
    void newPassphraseReencryptsStoredFiles();
    void openTakesTheFirstSelectedEntry();
    void enterOpensAndNoProgramOffersDownload();
    void fileListSortsAndKeepsThePlaceAfterDelete();
    void viewAndSortRemembered();
    void deleteFile_data();
    void deleteFile();
    void nothingSelectedAsksNothing_data();
    void nothingSelectedAsksNothing();
    void moveTwoOfThreeByDrop_data();
    void moveTwoOfThreeByDrop();
    void filesDroppedFromTheDesktop_data();
    void filesDroppedFromTheDesktop();
    void desktopDropOntoAFolderNode();
    void droppedFolderIsRefusedBeforeAnyUpload();
    void switchingViewsKeepsEntriesAndSelection();
    void hourglassWhileTheEngineWorks_data();
    void hourglassWhileTheEngineWorks();
};

void TestFileCommands::initTestCase() {
    QString problem;
    FStack = TMailStack::Required(problem);
    // A failure here keeps the tests from running, but Qt Test still calls cleanupTestCase, which
    // therefore checks FStack again.
    if (!FStack)
        QFAIL(qPrintable(problem));
    QVERIFY(FDir.isValid());
    TStorageEngine engine;
    Configure(engine);
    // The root has to exist before folders can be stored below it. RemoveFolders then clears what
    // an aborted run may have left behind.
    engine.EnsureRootFolder();
    RemoveFolders();
}

void TestFileCommands::init() {
    FOpened.clear();
    // Each test starts from a window as on the first run: no view or sort left by the one before.
    QFile::remove(FDir.filePath(QStringLiteral("window.conf")));
    // Qt calls the handler by its name, so openUrlRequested has to remain a slot taking a QUrl;
    // renaming it would not be noticed by the compiler.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrlRequested");
}

// Runs after a failed row as well, so the handler does not stay registered beyond the test.
void TestFileCommands::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestFileCommands::cleanupTestCase() {
    if (FStack)
        RemoveFolders();
}

// The answers are button texts exactly as TModalDriver::Click compares them, with the "&"
// included.
void TestFileCommands::downloadOneFile_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("answer"); // to the question about replacing; empty: none expected

    QTest::newRow("new file") << false << QString();
    QTest::newRow("existing file, replaced") << true << QStringLiteral("&Yes");
    QTest::newRow("existing file, kept") << true << QStringLiteral("&No");
}

void TestFileCommands::downloadOneFile() {
    QFETCH(bool, existing);
    QFETCH(QString, answer);
    // The middle one of the three is downloaded, so taking the first or last entry by mistake
    // would show in both the proposed name and the content.
    const TStoredFiles files = {{QStringLiteral("first.txt"), TestBytes(10, 1)},
                                {QStringLiteral("report 2024.pdf"), TestBytes(70000, 2)},
                                {QStringLiteral("last.bin"), TestBytes(300, 3)}};
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    Select(*form, {1});

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("saved.pdf"));
    const QByteArray old = QByteArrayLiteral("what was there before");
    if (existing)
        WriteAll(target, old);
    // Filled in by the step and compared after the command has returned: a failing check inside
    // the lambda would leave only the lambda, with the dialog still open.
    QString proposed, filter;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        if (QFileDialog* dialog = FileDialog(modal)) {
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            filter = dialog->selectedNameFilter();
            ChooseInFileDialog(dialog, target);
        }
    });
    // Queued only where a question is due. If none comes, Pending() stays at 1; if one comes in
    // the "new file" row, it ends up in Unexpected().
    if (!answer.isEmpty())
        driver.Then([&](QWidget* modal) { TModalDriver::Click(modal, answer); });
    form->Commands().actDownloadFile->trigger();

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(proposed, files.at(1).Name);
    QVERIFY2(filter.startsWith(QLatin1String("All Files")), qPrintable(filter));
    QCOMPARE(driver.Seen().value(0), QStringLiteral("Select location to save downloaded file"));
    if (answer.isEmpty()) {
        QCOMPARE(driver.Seen().size(), 1);
    } else {
        // The save dialog's own question, naming the file.
        QCOMPARE(driver.Seen().size(), 2);
        QVERIFY2(driver.Seen().at(1).contains(QLatin1String("saved.pdf")), qPrintable(driver.Seen().at(1)));
    }
    // Only "&No" leaves the old content. The empty answer, where nothing was there before, and
    // "&Yes" both end with the server's bytes.
    QCOMPARE(ReadAll(target), answer == u"&No" ? old : files.at(1).Data);
    // Hidden files are listed too, so a partial or temporary file left next to the target would
    // fail the test.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("saved.pdf")});
}

void TestFileCommands::downloadSeveralFiles_data() {
    QTest::addColumn<QString>("answer"); // to the question about gamma.dat, the one file there
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QByteArray>("gamma"); // gamma.dat afterwards

    // The empty third column stands for the downloaded content, which the test puts in at the
    // comparison. The other rows state that the old file is untouched.
    QTest::newRow("replace") << QStringLiteral("&Replace") << QStringList{"alpha.txt", "delta", "gamma.dat"}
                             << QByteArray();
    // The new file gets the number and the existing one keeps its name, so gamma.dat still holds
    // the old content.
    QTest::newRow("keep both") << QStringLiteral("&Keep Both")
                               << QStringList{"alpha.txt", "delta", "gamma (2).dat", "gamma.dat"}
                               << QByteArray("old gamma");
    QTest::newRow("skip") << QStringLiteral("&Skip") << QStringList{"alpha.txt", "delta", "gamma.dat"}
                          << QByteArray("old gamma");
}

// A name that exists in the directory is never replaced without asking.
void TestFileCommands::downloadSeveralFiles() {
    QFETCH(QString, answer);
    QFETCH(QStringList, written);
    QFETCH(QByteArray, gamma);
    // beta.bin is left out of the selection below and so must not appear among the written files.
    // delta has no extension and no content, which covers an empty download.
    const TStoredFiles files = {{QStringLiteral("alpha.txt"), TestBytes(2000, 4)},
                                {QStringLiteral("beta.bin"), TestBytes(40, 5)},
                                {QStringLiteral("gamma.dat"), TestBytes(90000, 6)},
                                {QStringLiteral("delta"), TestBytes(0, 7)}};
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    Select(*form, {3, 2, 0});

    QTemporaryDir out;
    WriteAll(out.filePath(QStringLiteral("gamma.dat")), QByteArrayLiteral("old gamma"));
    // Starts with a value other than the expected Directory, so the comparison fails if the step
    // never saw a file dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        if (QFileDialog* dialog = FileDialog(modal)) {
            mode = dialog->fileMode();
            ChooseInFileDialog(dialog, out.path());
        }
    });
    driver.Then([&](QWidget* box) { TModalDriver::Click(box, answer); });
    form->Commands().actDownloadFile->trigger();

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen(), (QStringList{QStringLiteral("Select directory for download"),
                                         QStringLiteral("Confirm | \"gamma.dat\" exists already in %1.")
                                             .arg(QDir::toNativeSeparators(out.path()))}));
    QCOMPARE(mode, QFileDialog::Directory);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), written);
    // Indexes 0 and 3 are alpha.txt and delta, which met no existing file and are written whatever
    // the answer. gamma.dat, index 2, is checked separately because its content depends on the
    // row.
    for (int i : {0, 3})
        QCOMPARE(ReadAll(out.filePath(files.at(i).Name)), files.at(i).Data);
    QCOMPARE(ReadAll(out.filePath(QStringLiteral("gamma.dat"))), gamma.isEmpty() ? files.at(2).Data : gamma);
    if (written.contains(QStringLiteral("gamma (2).dat")))
        QCOMPARE(ReadAll(out.filePath(QStringLiteral("gamma (2).dat"))), files.at(2).Data);
}

// "Do the same for the other files" answers the rest of the batch.
void TestFileCommands::downloadAnswerForAll() {
    // All three names exist in the directory, yet only one question gets a step. If the ticked box
    // were ignored, the question about the second file would be recorded as unexpected.
    const TStoredFiles files = {{QStringLiteral("one.txt"), TestBytes(10, 31)},
                                {QStringLiteral("two.txt"), TestBytes(20, 32)},
                                {QStringLiteral("three.txt"), TestBytes(30, 33)}};
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    Select(*form, {0, 1, 2});
    QTemporaryDir out;
    for (const TStored& file : files)
        WriteAll(out.filePath(file.Name), QByteArrayLiteral("mine"));
    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        if (QFileDialog* dialog = FileDialog(modal))
            ChooseInFileDialog(dialog, out.path());
    });
    driver.Then([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box && box->checkBox());
        box->checkBox()->setChecked(true);
        TModalDriver::Click(box, QStringLiteral("&Skip"));
    });
    form->Commands().actDownloadFile->trigger();
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen().size(), 2);
    for (const TStored& file : files)
        QCOMPARE(ReadAll(out.filePath(file.Name)), QByteArrayLiteral("mine"));
    // Still three files, so no numbered copy such as "one (2).txt" was written on the side.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestFileCommands::uploadOfATakenName_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");  // on the server afterwards
    QTest::addColumn<QByteArray>("content"); // of "a.txt" there

    // After Replace the order is b.txt, a.txt: the new a.txt is stored behind b.txt, and the old
    // one in front of it is then removed.
    QTest::newRow("replace") << QStringLiteral("&Replace") << QStringList{"b.txt", "a.txt"}
                             << QByteArray("new a!");
    // The stored file keeps its name and content; the upload is filed last, as "a (2).txt".
    QTest::newRow("keep both") << QStringLiteral("&Keep Both") << QStringList{"a.txt", "b.txt", "a (2).txt"}
                               << QByteArray("old a");
    QTest::newRow("skip") << QStringLiteral("&Skip") << QStringList{"a.txt", "b.txt"} << QByteArray("old a");
}

// Uploading a name the folder holds asks; Replace removes the old file only after the new one is in.
void TestFileCommands::uploadOfATakenName() {
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, content);
    Store(FFolder, {{QStringLiteral("a.txt"), QByteArrayLiteral("old a")},
                    {QStringLiteral("b.txt"), QByteArrayLiteral("b")}});
    auto form = OpenWindow();
    QVERIFY(form);
    // Six bytes against the five of the stored "old a", so the two sizes in the question show
    // which line describes which file.
    const QString path = LocalFile(QStringLiteral("a.txt"), QByteArrayLiteral("new a!"));
    TModalDriver driver;
    QString comparison;
    driver.Then([&](QWidget* box) {
        // Seen() records only the box's title and main text, so the lines comparing the files have
        // to be read while the box is open.
        comparison = qobject_cast<QMessageBox*>(box)->informativeText();
        TModalDriver::Click(box, answer);
    });
    form->UploadToSelectedFolder({path});
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen(), QStringList{QStringLiteral(
                                "Confirm | The folder \"gui-files\" already holds a file named \"a.txt\".")});
    // Both files' sizes and dates, the stored one first.
    const QRegularExpression facts(
        QStringLiteral("^Existing file: 5 bytes, modified .+\nNew file: 6 bytes, modified .+$"));
    QVERIFY2(facts.match(comparison).hasMatch(), qPrintable(comparison));
    QCOMPARE(ServerNames(FFolder), names);
    QCOMPARE(ListedNames(*form), names);
    QCOMPARE(ServerContent(FFolder, QStringLiteral("a.txt")), content);
    if (names.contains(QStringLiteral("a (2).txt")))
        QCOMPARE(ServerContent(FFolder, QStringLiteral("a (2).txt")), QByteArrayLiteral("new a!"));
}

void TestFileCommands::cancelTooLateOffersToDelete_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names"); // on the server afterwards

    // Delete removes both uploaded files, "late (2).txt" and other.txt, and leaves the earlier
    // late.txt. In the other row the button named Cancel declines the deletion, so all three stay.
    QTest::newRow("delete") << QStringLiteral("&Delete") << QStringList{"late.txt"};
    QTest::newRow("keep") << QStringLiteral("Cancel") << QStringList{"late.txt", "late (2).txt", "other.txt"};
}

// A cancel while the upload is filed stops nothing: the window says where the files are and offers
// to delete just what the upload stored, never the file of the same name that was there before.
void TestFileCommands::cancelTooLateOffersToDelete() {
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    Store(FFolder, {{QStringLiteral("late.txt"), QByteArrayLiteral("there before")}});
    auto form = OpenWindow();
    QVERIFY(form);
    // On the engine's thread, as the engine reports it: the cancel comes once the files are delivered.
    const QMetaObject::Connection cancel = connect(
        &form->Engine(), &TEngineGateway::Progress, this,
        [engine = &form->Engine()](const TTransferProgress& report) {
            // Cancelling from inside the report puts the request at the same point of the upload
            // on each run. A click or a timer would race with the transfer and could come early
            // enough to stop it.
            if (report.Phase == TTransferPhase::tpFiling && report.Step == TTransferStep::tsBegin)
                engine->RequestCancel();
        },
        Qt::DirectConnection);
    TModalDriver driver;
    // Keep Both for the taken name: the new file is "late (2).txt".
    driver.Then([&](QWidget* box) { TModalDriver::Click(box, QStringLiteral("&Keep Both")); });
    QString question;
    // The steps follow the order of the questions: first the taken name, before the upload, then
    // the offer to delete, after it.
    driver.Then([&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        TModalDriver::Click(box, answer);
    });
    form->UploadToSelectedFolder({LocalFile(QStringLiteral("late.txt"), QByteArrayLiteral("new")),
                                  LocalFile(QStringLiteral("other.txt"), QByteArrayLiteral("other"))});
    disconnect(cancel);
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(question,
             QStringLiteral("The cancel came too late: the files were already delivered.\n"
                            "late (2).txt: stored in \"gui-files\"\nother.txt: stored in \"gui-files\"\n\n"
                            "Delete what the upload stored, as if the cancel had come in time?"));
    QCOMPARE(ServerNames(FFolder), names);
    QCOMPARE(ListedNames(*form), names);
    // The names alone would not tell which late.txt survived. Its content shows that the delete
    // took the uploaded message and not the earlier one.
    QCOMPARE(ServerContent(FFolder, QStringLiteral("late.txt")), QByteArrayLiteral("there before"));
}

// A new pass phrase in Options offers to store every file again; afterwards the files read in
// format 2 under the new pass phrase, and the summary says what was done.
void TestFileCommands::newPassphraseReencryptsStoredFiles() {
    Store(FFolder,
          {{QStringLiteral("letter.txt"), QByteArrayLiteral("Dear reader, this is a plain text letter.")}});
    auto form = OpenWindow();
    QVERIFY(form);
    // Three modals follow each other: Options, the confirmation and the summary. The first step
    // never ticks anything, so ReencryptRequested() being true shows that entering a new pass
    // phrase is enough to ask for it.
    TModalDriver driver;
    driver.Then([](QWidget* modal) {
        auto* options = qobject_cast<TfrmConfig*>(modal);
        QVERIFY(options);
        options->edtPassphrase->setText(QStringLiteral("a new phrase"));
        options->edtPassphraseAgain->setText(QStringLiteral("a new phrase"));
        QVERIFY(options->ReencryptRequested());
        options->Button1->click();
    });
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("&Change Pass Phrase")); });
    QString summary;
    driver.Then([&](QWidget* box) {
        summary = qobject_cast<QMessageBox*>(box)->text();
        TModalDriver::Click(box, QStringLiteral("OK"));
    });
    form->actOptionsExecute();
    QCOMPARE(driver.Unexpected(), QStringList());
    // Only the start is compared, because the rest depends on what else the account holds.
    QVERIFY2(summary.startsWith(QStringLiteral("Re-encrypted ")), qPrintable(summary));
    // The whole account is re-encrypted; what other tests left in it is theirs to fail on.
    QVERIFY2(!summary.contains(QStringLiteral("gui-files/")), qPrintable(summary));
    QCOMPARE(ListedNames(*form), QStringList{QStringLiteral("letter.txt")});

    // Read as format 2 only, with the new pass phrase and the account's salt.
    TStorageEngine engine;
    // Comes before the options are read. They are then changed on a copy and set again, so
    // whatever else Configure has put there remains in force.
    Configure(engine);
    TStorageOptions options = engine.Options();
    options.ContainerPassphrase = "a new phrase";
    options.ContainerFormat = 2;
    options.ReadFormat1 = false;
    // The window stored the salt in its settings under the login's user name. Without that same
    // salt the new pass phrase alone would not read the files.
    options.ContainerSalt =
        TConfig(FDir.filePath(QStringLiteral("window.conf"))).ContainerSalt(FStack->User2);
    engine.SetOptions(options);
    const TFileInfos files = engine.ListFiles(FFolder);
    QCOMPARE(files.size(), 1);
    QTemporaryDir dir;
    engine.DownloadFile(*files.first(), dir.filePath(QStringLiteral("copy")));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("copy"))),
             QByteArrayLiteral("Dear reader, this is a plain text letter."));
}

void TestFileCommands::openTakesTheFirstSelectedEntry() {
    const TStoredFiles files = {{QStringLiteral("zero.txt"), TestBytes(12, 8)},
                                {QStringLiteral("one.pdf"), TestBytes(5000, 9)},
                                {QStringLiteral("two.txt"), TestBytes(7, 10)},
                                {QStringLiteral("three.bin"), TestBytes(1, 11)}};
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    // Selected from the bottom up: list order decides, not the order of selecting.
    Select(*form, {3, 2, 1});
    TModalDriver driver;
    // Rows 1 to 3 are selected, but only row 1, one.pdf, may be opened.
    form->Commands().actOpenFile->trigger();

    QCOMPARE(driver.Seen(), QStringList());
    QCOMPARE(FOpened.size(), 1);
    const QUrl url = FOpened.first();
    QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
    const QFileInfo copy(url.toLocalFile());
    QCOMPARE(copy.fileName(), QStringLiteral("one.pdf"));
    QCOMPARE(ReadAll(copy.filePath()), files.at(1).Data);
    // A folder of its own that only this user can enter, not the shared temporary folder.
    const QString folder = copy.absolutePath();
    // Compared as canonical paths, since the temporary folder may be reached through a symbolic
    // link and plain strings could then differ for the same place.
    QVERIFY(QFileInfo(folder).canonicalFilePath() != QFileInfo(QDir::tempPath()).canonicalFilePath());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions permissions = QFile::permissions(folder);
    QCOMPARE(permissions & others, QFile::Permissions());
    QCOMPARE(permissions & owner, owner);

    // Opened again after the copy was changed: the server's content replaces it.
    WriteAll(copy.filePath(), QByteArrayLiteral("changed by the viewer"));
    form->Commands().actOpenFile->trigger();
    QCOMPARE(driver.Seen(), QStringList());
    // The same URL twice: opening a file again reuses its place instead of adding a second copy.
    QCOMPARE(FOpened, (QList<QUrl>{url, url}));
    QCOMPARE(ReadAll(copy.filePath()), files.at(1).Data);

    // zero.txt goes from the server behind the window's back: the download fails, the error
    // is shown, and nothing is handed to the desktop.
    {
        TStorageEngine other;
        Configure(other);
        const TFileInfos stored = other.ListFiles(FFolder);
        // Makes sure the entry about to be deleted is zero.txt; with another one gone the download
        // below would succeed and the test would check nothing.
        QCOMPARE(stored.first()->FileName, QStringLiteral("zero.txt"));
        other.DeleteFiles(FFolder, {stored.first()});
    }
    // The window has not read its list again, so row 0 still shows the deleted zero.txt.
    Select(*form, {0});
    driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("OK")); });
    form->Commands().actOpenFile->trigger();

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen().size(), 1);
    QVERIFY2(driver.Seen().first().startsWith(QLatin1String("Error | ")), qPrintable(driver.Seen().first()));
    QVERIFY2(driver.Seen().first().contains(QLatin1String("zero.txt")), qPrintable(driver.Seen().first()));
    QCOMPARE(FOpened.size(), 2);
    // The failed download leaves no empty or partial zero.txt beside the earlier copy.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("one.pdf")});
}

// Enter opens like a double click; a type no program handles is offered for download instead of
// nothing happening on screen.
void TestFileCommands::enterOpensAndNoProgramOffersDownload() {
    const TStoredFiles files = {{QStringLiteral("notes.xyz"), TestBytes(321, 12)}};
    Store(FFolder, files);
    QList<QUrl> handed;
    // Returning false plays a desktop without a program for this type, while the URL is still
    // recorded.
    auto form = OpenWindow([&](const QUrl& url) {
        handed << url;
        return false;
    });
    QVERIFY(form);
    Select(*form, {0});
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("kept.xyz"));
    TModalDriver driver;
    driver.Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("&Yes")); });
    driver.Then([&](QWidget* modal) {
        if (QFileDialog* dialog = FileDialog(modal))
            ChooseInFileDialog(dialog, target);
    });
    form->lstFiles->setFocus();
    // The key event is delivered at once: the question and the save dialog both open and close
    // before keyClick returns, so the results can be checked right after it.
    QTest::keyClick(form->lstFiles, Qt::Key_Return);

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(handed.size(), 1);
    QCOMPARE(QFileInfo(handed.first().toLocalFile()).fileName(), QStringLiteral("notes.xyz"));
    QCOMPARE(driver.Seen(),
             (QStringList{QStringLiteral("Information | No program on this computer opens \"notes.xyz\".\n"
                                         "Download it to a folder of your choice instead?"),
                          QStringLiteral("Select location to save downloaded file")}));
    QCOMPARE(ReadAll(target), files.first().Data);

    // Declined: nothing more is asked, and the keys go on working in the list.
    driver.Then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    form->lstFiles->setFocus();
    // Key_Enter is the key on the number pad, a different code from Key_Return above; both have to
    // open the file.
    QTest::keyClick(form->lstFiles, Qt::Key_Enter);
    QCOMPARE(driver.Pending(), 0);
    QCOMPARE(form->focusWidget(), form->lstFiles);
    // The driver is the same one as before, so its record adds up: two modals from the first round
    // and one from this.
    QCOMPARE(driver.Seen().size(), 3);
    QCOMPARE(handed.size(), 2);
}

// The server's order until a header is clicked, then by name or size (sizes by value); a
// Modified column from the messages' Date; after a delete the next file is selected.
void TestFileCommands::fileListSortsAndKeepsThePlaceAfterDelete() {
    Store(FFolder, {{QStringLiteral("x.txt"), TestBytes(300, 21)},
                    {QStringLiteral("a.txt"), TestBytes(20, 22)},
                    {QStringLiteral("m.txt"), TestBytes(100000, 23)},
                    {QStringLiteral("b.txt"), TestBytes(5, 24)}});
    auto form = OpenWindow();
    QVERIFY(form);
    QTreeWidgetItem* header = form->lstFiles->headerItem();
    QCOMPARE(header->columnCount(), 4);
    QCOMPARE(header->text(3), QStringLiteral("Modified"));
    QCOMPARE(ListedNames(*form), (QStringList{"x.txt", "a.txt", "m.txt", "b.txt"}));
    for (const auto& file : form->FileList().SelectedFileInfos()) {
        // Stored moments ago by this test.
        const QDateTime modified = TFileList::Modified(*file);
        QVERIFY(modified.isValid());
        // A day in either direction is allowed, so a small difference between clocks cannot fail
        // the test while a missing or wrong date still does.
        QVERIFY(qAbs(modified.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    }
    for (int row = 0; row < form->lstFiles->topLevelItemCount(); ++row)
        QVERIFY(!form->lstFiles->topLevelItem(row)->text(3).isEmpty());

    QHeaderView* columns = form->lstFiles->header();
    // The viewport is the part of a header that receives the mouse, and the position is given in
    // its coordinates, 5 pixels into the wanted column.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(columns->viewport(), Qt::LeftButton, {},
                          QPoint(columns->sectionViewportPosition(column) + 5, columns->height() / 2));
    };
    clickHeader(1);
    // By value the sizes run 5, 20, 300, 100000. Sorted as text, 100000 would come first and the
    // order would be m, a, x, b.
    QCOMPARE(ListedNames(*form), (QStringList{"b.txt", "a.txt", "x.txt", "m.txt"}));
    // A second click on the same column reverses it; the click on column 0 that follows starts
    // upwards again.
    clickHeader(1);
    QCOMPARE(ListedNames(*form), (QStringList{"m.txt", "x.txt", "a.txt", "b.txt"}));
    clickHeader(0);
    QCOMPARE(ListedNames(*form), (QStringList{"a.txt", "b.txt", "m.txt", "x.txt"}));

    // Row 1 is now b.txt, because rows count in the sorted order. After the delete m.txt moves up
    // into row 1 and takes over the selection.
    Select(*form, {1});
    TModalDriver driver;
    driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("&Delete")); });
    form->Commands().actDeleteFile->trigger();
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(ListedNames(*form), (QStringList{"a.txt", "m.txt", "x.txt"}));
    QCOMPARE(SelectedNames(*form), QStringList{QStringLiteral("m.txt")});
    // The last one deleted: its place goes to the one before, and the keys go on working there.
    Select(*form, {2});
    // The key goes to the list itself, and focus is checked afterwards: the question must hand it
    // back for the next key press to work there.
    form->lstFiles->setFocus();
    driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("&Delete")); });
    QTest::keyClick(form->lstFiles, Qt::Key_Delete);
    QCOMPARE(ListedNames(*form), (QStringList{"a.txt", "m.txt"}));
    QCOMPARE(form->focusWidget(), form->lstFiles);
    QCOMPARE(SelectedNames(*form), QStringList{QStringLiteral("m.txt")});
}

// The next window shows the files as the last one was left: the icons, sorted by size downwards.
void TestFileCommands::viewAndSortRemembered() {
    Store(FFolder, {{QStringLiteral("s.txt"), TestBytes(5, 31)},
                    {QStringLiteral("l.txt"), TestBytes(500, 32)},
                    {QStringLiteral("m.txt"), TestBytes(50, 33)}});
    {
        // The first window is closed and destroyed before the second one opens, so the only way
        // the view can pass between them is the settings file.
        auto form = OpenWindow();
        QVERIFY(form);
        // init has removed the settings file, so nothing is sorted yet; otherwise a sort left by
        // an earlier test could pass for one remembered here.
        QCOMPARE(form->FileList().SortState(), QString());
        form->lstFiles->sortByColumn(1, Qt::DescendingOrder);
        form->lstFiles->setSortingEnabled(true);
        form->actViewIconsExecute();
        QVERIFY(form->close());
    }
    auto form = OpenWindow();
    QVERIFY(form);
    QVERIFY(form->FileList().IconsShown());
    QVERIFY(form->Commands().actViewIcons->isChecked());
    QCOMPARE(form->FileList().SortState(), QStringLiteral("size descending"));
    // Sizes 500, 50, 5. The server's order is s, l, m, so the list cannot look right without the
    // sort.
    QCOMPARE(ListedNames(*form), (QStringList{"l.txt", "m.txt", "s.txt"}));
}

void TestFileCommands::deleteFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");

    // clang-format off
    QTest::newRow("command, Cancel")                << QStringLiteral("command")   << QStringLiteral("Cancel");
    QTest::newRow("command, Delete")                << QStringLiteral("command")   << QStringLiteral("&Delete");
    // "Enter" is not a button text: the test presses the key in the box instead. It expects the
    // files to stay, so the default button has to be the one that keeps them.
    QTest::newRow("command, Enter keeps them")      << QStringLiteral("command")   << QStringLiteral("Enter");
    QTest::newRow("Delete key, Delete")             << QStringLiteral("key")       << QStringLiteral("&Delete");
    QTest::newRow("Delete key in the icons, Cancel") << QStringLiteral("icons key") << QStringLiteral("Cancel");
    QTest::newRow("Delete key in the icons, Delete") << QStringLiteral("icons key") << QStringLiteral("&Delete");
    // clang-format on
}

void TestFileCommands::deleteFile() {
    QFETCH(QString, how);
    QFETCH(QString, answer);
    const bool yes = answer == u"&Delete";
    // a.txt and c.txt are deleted below; their 10 and 30 bytes give the 40 that DeleteQuestion
    // states.
    Store(FFolder, {{QStringLiteral("a.txt"), TestBytes(10, 12)},
                    {QStringLiteral("b.txt"), TestBytes(20, 13)},
                    {QStringLiteral("c.txt"), TestBytes(30, 14)}});
    auto form = OpenWindow();
    QVERIFY(form);
    if (how == u"icons key")
        form->actViewIconsExecute();
    // Selected through the details tree even when the icons are shown, which works because both
    // views share the selection. Rows 0 and 2 leave a gap, so b.txt would show a delete that took
    // the whole range.
    Select(*form, {0, 2});

    TModalDriver driver;
    driver.Then([&](QWidget* modal) {
        // Meanwhile another client stores a file: only a list read again shows it.
        Append(FFolder, {QStringLiteral("d.txt"), TestBytes(40, 15)});
        if (answer == u"Enter")
            QTest::keyClick(modal, Qt::Key_Return);
        else
            TModalDriver::Click(modal, answer);
    });
    if (how == u"command")
        form->Commands().actDeleteFile->trigger();
    else
        QTest::keyClick(how == u"key" ? static_cast<QWidget*>(form->lstFiles) : form->lstFilesIcons,
                        Qt::Key_Delete);

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen(), QStringList{DeleteQuestion});
    // After a delete the list is read again, so d.txt appears and the file following the first
    // deleted one is selected.
    if (yes) {
        QCOMPARE(ServerNames(FFolder), (QStringList{QStringLiteral("b.txt"), QStringLiteral("d.txt")}));
        QCOMPARE(ListedNames(*form), (QStringList{QStringLiteral("b.txt"), QStringLiteral("d.txt")}));
        QCOMPARE(SelectedNames(*form), QStringList{QStringLiteral("b.txt")});
    } else {
        // When nothing is deleted the server has d.txt but the window does not show it: declining
        // causes no new listing and leaves the selection as it was.
        QCOMPARE(ServerNames(FFolder), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                    QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
        QCOMPARE(ListedNames(*form),
                 (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
        QCOMPARE(SelectedNames(*form), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    }
}

void TestFileCommands::nothingSelectedAsksNothing_data() {
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("empty folder") << QStringList();
    QTest::newRow("selection cleared") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
}

void TestFileCommands::nothingSelectedAsksNothing() {
    QFETCH(QStringList, stored);
    TStoredFiles files;
    // The growing list size serves as the second argument: 0 for a.txt, 1 for b.txt.
    for (const QString& name : stored)
        files.append({name, TestBytes(5, int(files.size()))});
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    QCOMPARE(ListedNames(*form), stored);
    // Needed for the second row, where a listed folder would otherwise start with a file selected.
    form->lstFiles->clearSelection();

    TMainCommands& c = form->Commands();
    QVERIFY(!c.actOpenFile->isEnabled());
    QVERIFY(!c.actDownloadFile->isEnabled());
    QVERIFY(!c.actDeleteFile->isEnabled());
    TModalDriver driver;
    QTest::keyClick(form->lstFiles, Qt::Key_Delete);
    form->actViewIconsExecute();
    QTest::keyClick(form->lstFilesIcons, Qt::Key_Delete);
    // QAction ignores trigger() while it is disabled. The keys above are tried separately, since
    // they reach the views and not the actions directly.
    for (QAction* command : {c.actDeleteFile, c.actDownloadFile, c.actOpenFile})
        command->trigger();

    QCOMPARE(driver.Seen(), QStringList());
    QCOMPARE(FOpened, QList<QUrl>());
    QCOMPARE(ServerNames(FFolder), stored);
    QCOMPARE(ListedNames(*form), stored);
}

void TestFileCommands::moveTwoOfThreeByDrop_data() {
    QTest::addColumn<bool>("icons");     // dragged from the large-icon view
    QTest::addColumn<bool>("ownFolder"); // dropped onto the folder they are in

    QTest::newRow("from the details") << false << false;
    QTest::newRow("from the icons") << true << false;
    QTest::newRow("onto their own folder") << false << true;
}

void TestFileCommands::moveTwoOfThreeByDrop() {
    QFETCH(bool, icons);
    QFETCH(bool, ownFolder);
    const TStoredFiles files = {{QStringLiteral("x.txt"), TestBytes(100, 16)},
                                {QStringLiteral("y.txt"), TestBytes(200, 17)},
                                {QStringLiteral("z.bin"), TestBytes(30000, 18)}};
    // Both folders are made anew before the window opens, so that the tree has a node for the
    // target and files moved by an earlier row are gone.
    Store(FTarget, {});
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    if (icons)
        form->actViewIconsExecute();
    Select(*form, {0, 2});
    // Only a list read again shows what another client stored meanwhile.
    Append(FFolder, {QStringLiteral("w.txt"), TestBytes(5, 19)});

    QTreeWidgetItem* target = form->FolderTree().FindFolder(ownFolder ? FFolder : FTarget);
    QVERIFY(target);
    QTreeWidgetItem* selected = form->FolderTree().Selected();
    // An item scrolled out of sight has a rectangle outside the viewport, so it is brought into
    // view before its centre is taken. The itemAt check confirms that the point really hits the
    // node.
    form->trvFolders->scrollToItem(target);
    const QPoint at = form->trvFolders->visualItemRect(target).center();
    QCOMPARE(form->trvFolders->itemAt(at), target);
    TModalDriver driver;
    // Calls the drop handler directly with the source view and a point in the tree, so no mouse
    // drag has to be played. The source tells the handler that the files come from this window.
    form->trvFoldersDragDrop(icons ? static_cast<QObject*>(form->lstFilesIcons) : form->lstFiles, at);

    QCOMPARE(driver.Seen(), QStringList());
    QCOMPARE(form->FolderTree().Selected(), selected);
    const QStringList left = ServerNames(FFolder);
    QCOMPARE(ListedNames(*form), left);
    if (ownFolder) {
        // The move runs all the same; nothing is lost on the way.
        QStringList sorted = left;
        // Sorted because files moved onto their own folder may come back in another order. The
        // check above has already compared the window with the server's actual order.
        sorted.sort();
        QCOMPARE(sorted, (QStringList{QStringLiteral("w.txt"), QStringLiteral("x.txt"),
                                      QStringLiteral("y.txt"), QStringLiteral("z.bin")}));
        QCOMPARE(ServerNames(FTarget), QStringList());
        QCOMPARE(ServerContent(FFolder, QStringLiteral("z.bin")), files.at(2).Data);
    } else {
        // x.txt and z.bin, rows 0 and 2, are gone. y.txt stays, and w.txt, appended after the
        // window had listed the folder, comes behind it.
        QCOMPARE(left, (QStringList{QStringLiteral("y.txt"), QStringLiteral("w.txt")}));
        QCOMPARE(ServerNames(FTarget), (QStringList{QStringLiteral("x.txt"), QStringLiteral("z.bin")}));
        QCOMPARE(ServerContent(FTarget, QStringLiteral("z.bin")), files.at(2).Data);
    }
}

void TestFileCommands::filesDroppedFromTheDesktop_data() {
    QTest::addColumn<QString>("where");

    QTest::newRow("on the file list") << QStringLiteral("list");
    QTest::newRow("on the status bar") << QStringLiteral("status bar");
    QTest::newRow("on the folder tree") << QStringLiteral("tree");
}

void TestFileCommands::filesDroppedFromTheDesktop() {
    QFETCH(QString, where);
    Store(FFolder, {});
    auto form = OpenWindow();
    QVERIFY(form);
    QCOMPARE(ListedNames(*form), QStringList());
    // Not in name order: the order given is the order stored.
    const TStoredFiles local = {{QStringLiteral("c-third.txt"), TestBytes(3000, 20)},
                                {QStringLiteral("a-first.bin"), TestBytes(100000, 21)},
                                {QStringLiteral("b-second.dat"), TestBytes(0, 22)}};
    QStringList paths;
    for (const TStored& file : local)
        paths << LocalFile(file.Name, file.Data);

    // The list and the tree are scroll areas that take their drops on the viewport; the status bar
    // takes them itself.
    QWidget* on = where == u"list"         ? form->lstFiles->viewport()
                  : where == u"status bar" ? static_cast<QWidget*>(form->StatusBar1)
                                           : form->trvFolders->viewport();
    // In the tree row this point must not lie on the node of another folder, because a drop on a
    // node goes into that node's folder and the files are expected in gui-files.
    const QPoint at = on->mapTo(form.get(), on->rect().center());
    TModalDriver driver;
    const TDropResult result = DropFromDesktop(*form, paths, at);

    QCOMPARE(driver.Seen(), QStringList());
    QVERIFY(result.EnterAccepted);
    QVERIFY(result.DropAccepted);
    // A copy tells the source of the drag to keep its files; a move would allow it to delete them.
    QCOMPARE(result.Action, Qt::CopyAction);
    const QStringList names = {local.at(0).Name, local.at(1).Name, local.at(2).Name};
    QCOMPARE(ServerNames(FFolder), names);
    QCOMPARE(ListedNames(*form), names);
    for (const TStored& file : local)
        QCOMPARE(ServerContent(FFolder, file.Name), file.Data);
    // The desktop keeps its files.
    for (const QString& path : paths)
        QVERIFY(QFileInfo::exists(path));
}

// A drop from the desktop onto a folder node goes into that node's folder, as moves inside the
// window do; the node is marked while the drag is over it and unmarked after the drop.
void TestFileCommands::desktopDropOntoAFolderNode() {
    Store(FTarget, {});
    Store(FFolder, {});
    auto form = OpenWindow();
    QVERIFY(form);
    QTreeWidgetItem* target = form->FolderTree().FindFolder(FTarget);
    QVERIFY(target);
    // The target must not be the selected folder already, or the checks at the end could not tell
    // a drop on the node from one into the current folder.
    QVERIFY(form->FolderTree().Selected() != target);
    form->trvFolders->scrollToItem(target);
    QWidget* viewport = form->trvFolders->viewport();
    const QPoint at = form->trvFolders->visualItemRect(target).center();
    const QString path = LocalFile(QStringLiteral("onto-node.txt"), TestBytes(70, 26));

    // As the platform delivers them: to the window, in window coordinates.
    QWindow* window = form->windowHandle();
    // The same spot in two systems: the tree's rectangles are in viewport coordinates, while
    // events sent to the window need window coordinates.
    const QPoint onNode = viewport->mapTo(form.get(), at);
    const QPoint onList = form->lstFiles->viewport()->mapTo(form.get(), QPoint(5, 5));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The events are sent one by one here instead of through DropFromDesktop, because the mark on
    // the node has to be checked between them.
    QDragEnterEvent enter(onNode, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(form->FolderTree().DropTarget(), target);
    QCOMPARE(target->background(0), form->trvFolders->palette().brush(QPalette::Highlight));
    // Moving off the tree takes the mark away; coming back puts it on the node under the cursor.
    QDragMoveEvent away(onList, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &away);
    QCOMPARE(form->FolderTree().DropTarget(), nullptr);
    QDragMoveEvent back(onNode, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &back);
    QCOMPARE(form->FolderTree().DropTarget(), target);

    TModalDriver driver;
    QDropEvent drop(QPointF(onNode), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QCOMPARE(driver.Seen(), QStringList());
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QCOMPARE(form->FolderTree().DropTarget(), nullptr);
    // An empty brush is the item's default, so the node is back to its normal look and not painted
    // in a fixed colour.
    QCOMPARE(target->background(0), QBrush());
    QCOMPARE(ServerNames(FTarget), QStringList{QStringLiteral("onto-node.txt")});
    QCOMPARE(ServerNames(FFolder), QStringList());
    // The folder it went to is shown.
    QCOMPARE(form->FolderTree().Selected(), target);
    QCOMPARE(ListedNames(*form), QStringList{QStringLiteral("onto-node.txt")});
    // Drags from the window show the small image of TSmallDragView, not a copy of the rows.
    QVERIFY(dynamic_cast<TSmallDragView<QTreeWidget>*>(form->trvFolders));
    // A class template cannot have a Q_OBJECT of its own, so qobject_cast is no use here and
    // dynamic_cast checks the type.
    QVERIFY(dynamic_cast<TSmallDragView<QTreeWidget>*>(form->lstFiles));
    QVERIFY(dynamic_cast<TSmallDragView<QListView>*>(form->lstFilesIcons));
}

void TestFileCommands::droppedFolderIsRefusedBeforeAnyUpload() {
    Store(FFolder, {});
    auto form = OpenWindow();
    QVERIFY(form);
    const QString first = LocalFile(QStringLiteral("refused-first.txt"), TestBytes(50, 23));
    const QString folder = FDir.filePath(QStringLiteral("local/refused-folder"));
    QVERIFY(QDir().mkpath(folder));
    // Gives the folder some content, so it is refused for being a folder and not for being empty.
    LocalFile(QStringLiteral("refused-folder/inside.txt"), TestBytes(5, 24));
    const QString last = LocalFile(QStringLiteral("refused-last.txt"), TestBytes(60, 25));

    TModalDriver driver;
    driver.Then([](QWidget* modal) { TModalDriver::Click(modal, QStringLiteral("OK")); });
    const QPoint at = form->StatusBar1->mapTo(form.get(), form->StatusBar1->rect().center());
    // The folder stands between two ordinary files. Uploading one by one until the bad entry would
    // already have sent the first, which the checks below would find.
    DropFromDesktop(*form, {first, folder, last}, at);

    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen().size(), 1);
    QVERIFY2(driver.Seen().first().startsWith(QLatin1String("Error | ")), qPrintable(driver.Seen().first()));
    QVERIFY2(driver.Seen().first().contains(QDir::toNativeSeparators(folder)),
             qPrintable(driver.Seen().first()));
    QCOMPARE(ServerNames(FFolder), QStringList());
    QCOMPARE(ListedNames(*form), QStringList());
    // Not even the file before it was sent: nothing of it in the transit mailbox either.
    TStorageEngine engine;
    Configure(engine);
    TImapClient& imap = engine.Imap();
    QVERIFY(imap.connectAndLogin(FStack->User2, FStack->Password2));
    QVERIFY(imap.select(QStringLiteral("INBOX")).ok());
    // IMAP matches a part of the subject, so "refused-" covers both dropped files whichever of
    // them might have been sent.
    const TImapResult search = imap.search(TImapCommand().atom("SUBJECT").string("refused-"));
    const QList<quint32> found = imap.searchResult();
    // The result is copied and the connection closed before the checks, since a failing one
    // returns from the test at once.
    imap.close();
    QVERIFY2(search.ok(), search.text().constData());
    QCOMPARE(found, QList<quint32>());
}

void TestFileCommands::switchingViewsKeepsEntriesAndSelection() {
    const TStoredFiles files = {{QStringLiteral("p.txt"), TestBytes(1, 26)},
                                {QStringLiteral("q.pdf"), TestBytes(2, 27)},
                                {QStringLiteral("r"), TestBytes(3, 28)},
                                {QStringLiteral("s.png"), TestBytes(4, 29)}};
    Store(FFolder, files);
    auto form = OpenWindow();
    QVERIFY(form);
    const QStringList names = {files.at(0).Name, files.at(1).Name, files.at(2).Name, files.at(3).Name};
    Select(*form, {1, 3});

    form->Commands().actViewIcons->trigger();
    QCOMPARE(form->FileList().Shown(), form->lstFilesIcons);
    QVERIFY(form->lstFilesIcons->isVisible());
    QCOMPARE(form->lstFilesIcons->model()->rowCount(), 4);
    QStringList shown;
    for (int row = 0; row < 4; ++row)
        shown << form->lstFilesIcons->model()->index(row, 0).data().toString();
    QCOMPARE(shown, names);
    QList<int> rows;
    for (const QModelIndex& index : form->lstFilesIcons->selectionModel()->selectedRows())
        rows << index.row();
    // The selection model promises no order for its rows, so they are sorted before the
    // comparison.
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, (QList<int>{1, 3}));
    QCOMPARE(SelectedNames(*form), (QStringList{QStringLiteral("q.pdf"), QStringLiteral("s.png")}));

    // A selection made in the icons holds in the details too.
    form->lstFilesIcons->selectionModel()->select(form->lstFilesIcons->model()->index(2, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->Commands().actViewDetails->trigger();
    QCOMPARE(form->FileList().Shown(), form->lstFiles);
    QVERIFY(form->lstFiles->isVisible());
    QCOMPARE(ListedNames(*form), names);
    QCOMPARE(SelectedNames(*form),
             (QStringList{QStringLiteral("q.pdf"), QStringLiteral("r"), QStringLiteral("s.png")}));
    // Rows 1 and 3 were selected in the details and row 2 was added in the icons, which leaves row
    // 0 as the only one not selected.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form->lstFiles->topLevelItem(i)->isSelected(), i != 0);
    QVERIFY(form->Commands().actDeleteFile->isEnabled());
}

void TestFileCommands::hourglassWhileTheEngineWorks_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("hourglass"); // during the engine's work
    QTest::newRow("listing") << "list" << true;
    QTest::newRow("listing that fails") << "list missing" << true;
    QTest::newRow("open") << "open" << true;
    QTest::newRow("download of one file") << "download one" << true;
    // Here no override cursor is expected at all, which the test records as -1 for each line.
    QTest::newRow("download of several files") << "download several" << false;
}

void TestFileCommands::hourglassWhileTheEngineWorks() {
    QFETCH(QString, command);
    QFETCH(bool, hourglass);
    Store(FFolder,
          {{QStringLiteral("a.txt"), TestBytes(300, 1)}, {QStringLiteral("b.txt"), TestBytes(200, 2)}});
    auto form = OpenWindow();
    QVERIFY(form);
    QTemporaryDir out;
    // The cursor at every line the engine exchanges with the server.
    QList<int> cursors;
    // Set only after the window has opened, so the lines of the login and of the first listing do
    // not count.
    form->Storage()->SetTraceHook([&cursors](const QString&) {
        const QCursor* cursor = QApplication::overrideCursor();
        cursors << (cursor ? int(cursor->shape()) : -1);
    });
    TModalDriver driver;
    if (command == u"list") {
        form->ShowFolderFiles(form->trvFolders->currentItem());
    } else if (command == u"list missing") {
        // Adds a node to the tree alone. The server has no such mailbox, so listing it fails, and
        // the cursor must be back to normal even though the error leaves as an exception.
        QTreeWidgetItem* missing = form->FolderTree().AddFolderPath(form->FolderTree().RootNode(),
                                                                    FFolder + QStringLiteral("-missing"));
        QVERIFY_THROWS_EXCEPTION(std::exception, form->ShowFolderFiles(missing));
    } else if (command == u"open") {
        // Nothing is selected by the test here: it relies on the listing having selected a file.
        // Without one the command would do nothing, and the check for recorded lines would fail.
        form->Commands().actOpenFile->trigger();
    } else {
        // Row 1 is b.txt. One file is saved under a chosen file name and several go into a chosen
        // directory, and in both cases out/b.txt exists afterwards.
        Select(*form, command == u"download one" ? QList<int>{1} : QList<int>{0, 1});
        const QString target =
            command == u"download one" ? out.filePath(QStringLiteral("b.txt")) : out.path();
        driver.Then([&](QWidget* modal) { ChooseInFileDialog(FileDialog(modal), target); });
        form->Commands().actDownloadFile->trigger();
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("b.txt"))));
    }
    // The hook refers to the local cursors list, which is destroyed before the window. Left in
    // place, it would write to a dead list if the window talked to the server while closing.
    form->Storage()->SetTraceHook({});

    QCOMPARE(driver.Unexpected(), QStringList());
    // Without any recorded line all_of below would be true for an empty list and the test would
    // pass without having seen anything.
    QVERIFY(!cursors.isEmpty());
    const int expected = hourglass ? int(Qt::WaitCursor) : -1;
    QVERIFY2(
        std::all_of(cursors.cbegin(), cursors.cend(), [expected](int shape) { return shape == expected; }),
        qPrintable(QStringLiteral("%1 lines, first cursor %2").arg(cursors.size()).arg(cursors.first())));
    // And the normal cursor afterwards, whatever happened.
    QVERIFY(!QApplication::overrideCursor());
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in a source file and not in a header.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
