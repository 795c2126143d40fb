// The progress display driven by real transfers through Postfix and Dovecot (bob's account), and
// the window's commands while a transfer runs.
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "base/EStowboxError.h"
#include "storage/TProgressEvents.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TEngineBusy.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"
#include "ui/TProgressDisplay.h"
#include "ui/UfrmProgress.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>

namespace {

// Thrown by the callable each TForm6 receives, so reaching it ends the test instead of the
// process. It does not derive from std::exception, so it cannot pass for the failure
// QVERIFY_THROWS_EXCEPTION waits for.
struct TQuitCalled {};

// The dialog as one handler left it.
struct TStep {
    QString Handler;
    // Null when the display had no dialog. The steps are examined after the transfer, when the
    // dialog is gone, so this is compared and never dereferenced.
    const void* Dialog; // identity only
    bool Visible;
    QString Label;
    // The dialog's own 64-bit counts; -1 stands for no dialog, which keeps that case apart from a
    // real total or position of 0.
    qint64 Maximum;
    qint64 Position;
    // What the bar itself holds. Position may run past Maximum, but BarValue has to stay within 0
    // and BarMaximum.
    int BarValue;
    int BarMaximum;
};

} // namespace

// The display is driven in three ways: through separate begin, work and end handlers, through the
// engine's single progress hook, and through a complete TForm6. Qt Test runs the private slots in
// declaration order against one mail account, so files left in FFolder by one test are still there
// for the next.
class TestProgress : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase finds the mail servers, and still empty in cleanupTestCase if it
    // did not.
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    const QString FFolder = QStringLiteral("_SB/gui-progress");
    // Kept apart from FFolder because the cancel test compares the folder's whole listing with a
    // single name, which files from the other tests would upset.
    const QString FCancelFolder = QStringLiteral("_SB/gui-progress-cancel");

    QString WriteFile(const QString& name, qsizetype size) { return WriteTestFile(FDir.path(), name, size); }

    void Configure(TStorageEngine& engine) const { FStack->ConfigureEngine(engine, 2); }

    // Binds the engine to the display, recording the dialog after every handler.
    static void BindRecording(TStorageEngine& engine, TProgressDisplay& display, QList<TStep>& steps) {
        // The handlers below hold copies of this lambda, but the copies still refer to display and
        // steps, so both must be alive whenever the engine reports.
        const auto record = [&display, &steps](const char* handler) {
            const TfrmProgress* dialog = display.ProgressDialog();
            steps << TStep{QLatin1String(handler),
                           dialog,
                           dialog && dialog->isVisible(),
                           dialog ? dialog->lblProgress->text() : QString(),
                           dialog ? dialog->Maximum() : -1,
                           dialog ? dialog->Position() : -1,
                           dialog ? dialog->ProgressBar1->value() : -1,
                           dialog ? dialog->ProgressBar1->maximum() : -1};
        };
        const auto events = TProgressEvents::Attach(engine);
        // In each handler the display reacts first and the step is recorded second. The other way
        // round, a begin would be recorded without its dialog and an end with the dialog still
        // open.
        events->SetOnDownloadWorkBegin([&display, record](void*, TWorkMode, qint64 count) {
            display.ProgressDownloadBegin(count);
            record("DownloadBegin");
        });
        // The status text is dropped here, while the upload handler passes it on. That is why a
        // download keeps one label throughout and an upload's label changes from file to file.
        events->SetOnDownloadWork([&display, record](void*, const QString&, qint64 count) {
            display.ProgressDownload(count);
            record("Download");
        });
        events->SetOnDownloadWorkEnd([&display, record](void*, TWorkMode) {
            display.ProgressDownloadEnd();
            record("DownloadEnd");
        });
        events->SetOnUploadBegin([&display, record](void*, qint64 total) {
            display.ProgressUploadBegin(total);
            record("UploadBegin");
        });
        events->SetOnUploadWork([&display, record](void*, const QString& status, qint64 count) {
            display.ProgressUpload(status, count);
            record("Upload");
        });
        events->SetOnUploadEnd([&display, record](void*) {
            display.ProgressUploadEnd();
            record("UploadEnd");
        });
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void batchUploadThenDownload();
    void reportsShowAsTheWindowShowsThem();
    void failedUploadClosesTheDialog();
    void commandsAreOffWhileATransferRuns();
    void cancelInTheWindowStopsTheUpload();
    void windowCommandsTalkToTheServerOffItsThread();
};

// A failure here makes Qt Test skip the test functions, so without the servers none of them runs
// with an empty FStack.
void TestProgress::initTestCase() {
    QString problem;
    FStack = TMailStack::Required(problem);
    if (!FStack)
        QFAIL(qPrintable(problem));
    TStorageEngine engine;
    Configure(engine);
    engine.EnsureRootFolder();
    const QStringList folders = engine.ListFolders();
    // Clears what an interrupted earlier run may have left. QStringList::contains compares whole
    // names, so the prefix the two folders share does no harm.
    for (const QString& folder : {FFolder, FCancelFolder})
        if (folders.contains(folder))
            engine.DeleteFolder(folder);
}

void TestProgress::cleanupTestCase() {
    // Qt Test calls this even after initTestCase has failed, when there is no stack to configure
    // an engine from.
    if (!FStack)
        return;
    TStorageEngine engine;
    Configure(engine);
    const QStringList folders = engine.ListFolders();
    for (const QString& folder : {FFolder, FCancelFolder})
        if (folders.contains(folder))
            engine.DeleteFolder(folder);
}

// Records a step after every handler call, then checks the list once the transfer is over: first
// for a batch of three files, then for one download on the same engine.
void TestProgress::batchUploadThenDownload() {
    QWidget owner;
    owner.show();
    TProgressDisplay display(&owner);
    TStorageEngine engine;
    Configure(engine);
    QList<TStep> steps;
    BindRecording(engine, display, steps);

    const QStringList paths = {WriteFile(QStringLiteral("one.bin"), 70000),
                               WriteFile(QStringLiteral("two.txt"), 10),
                               WriteFile(QStringLiteral("three.dat"), 0)};
    // initTestCase deleted this folder and nothing here creates it again, so the upload has to do
    // that itself.
    engine.UploadFiles(paths, FFolder);

    // One dialog for the whole batch; each file restarts the bar at 0 with its own total.
    QVERIFY(steps.size() > 6);
    const void* dialog = steps.first().Dialog;
    QVERIFY(dialog);
    QStringList labels;
    QList<qint64> totals;
    // Holds the total of the latest begin. At -1, an Upload step arriving before any begin fails
    // the comparison with its Maximum.
    qint64 total = -1;
    // Stops one short of the end, because the last step is UploadEnd, which is recorded without a
    // dialog.
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const TStep& step = steps.at(i);
        QCOMPARE(step.Dialog, dialog);
        QVERIFY(step.Visible);
        QVERIFY(step.BarValue >= 0 && step.BarValue <= step.BarMaximum);
        if (step.Handler == u"UploadBegin") {
            QCOMPARE(step.Position, 0);
            total = step.Maximum;
            totals << total;
            if (totals.size() == 1)
                QCOMPARE(step.Label, QStringLiteral("Uploading..."));
        } else {
            QCOMPARE(step.Handler, QStringLiteral("Upload"));
            QCOMPARE(step.Maximum, total);
            // Runs of equal labels count once, so many reports for one.bin still give one entry,
            // and three files plus the closing move give four.
            if (labels.isEmpty() || labels.last() != step.Label)
                labels << step.Label;
        }
    }
    QCOMPARE(totals.size(), 3);
    // The totals are the encoded sizes: 70000 bytes, 10 bytes, an empty file.
    QVERIFY(totals.at(0) > 70000 && totals.at(1) > 0);
    QCOMPARE(totals.at(2), 0);
    QCOMPARE(labels.size(), 4);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(labels.at(i).startsWith(QStringLiteral("Uploading ")), qPrintable(labels.at(i)));
        QVERIFY2(labels.at(i).contains(QFileInfo(paths.at(i)).fileName()), qPrintable(labels.at(i)));
    }
    QCOMPARE(labels.last(), QStringLiteral("Moving files to destination folder..."));
    // The closing counts pass the last total: a full bar.
    const TStep& beforeEnd = steps.at(steps.size() - 2);
    // The last begin was for three.dat with a total of 0, so any positive count lies beyond
    // Maximum, and the bar must stop at its own maximum.
    QVERIFY(beforeEnd.Position > beforeEnd.Maximum);
    QCOMPARE(beforeEnd.BarValue, beforeEnd.BarMaximum);
    QCOMPARE(steps.last().Handler, QStringLiteral("UploadEnd"));
    QVERIFY(!steps.last().Dialog);
    QVERIFY(owner.findChildren<TfrmProgress*>().isEmpty());

    // A download: a fresh dialog from the start of the content to its end.
    steps.clear();
    const TFileInfos files = engine.ListFiles(FFolder);
    std::shared_ptr<TFileInfo> one;
    // Keeps the earlier match when a file has another name; without any match the pointer stays
    // null and the next check fails.
    for (const auto& file : files)
        one = file->FileName == u"one.bin" ? file : one;
    QVERIFY(one);
    engine.DownloadFile(*one, FDir.filePath(QStringLiteral("one.copy")));
    QVERIFY(steps.size() >= 3);
    QCOMPARE(steps.first().Handler, QStringLiteral("DownloadBegin"));
    QVERIFY(steps.first().Dialog);
    QVERIFY(steps.first().Visible);
    QCOMPARE(steps.first().Label, QStringLiteral("Downloading..."));
    QVERIFY(steps.first().Maximum >= 70000);
    for (qsizetype i = 1; i + 1 < steps.size(); ++i) {
        QCOMPARE(steps.at(i).Handler, QStringLiteral("Download"));
        QCOMPARE(steps.at(i).Dialog, steps.first().Dialog);
        QCOMPARE(steps.at(i).Label, QStringLiteral("Downloading..."));
        QVERIFY(steps.at(i).Position >= steps.at(i - 1).Position);
    }
    // Unlike the batch upload, a download must finish exactly on its total.
    QCOMPARE(steps.at(steps.size() - 2).Position, steps.first().Maximum);
    QCOMPARE(steps.last().Handler, QStringLiteral("DownloadEnd"));
    QVERIFY(!steps.last().Dialog);
    // The saved copy has the original size, whatever the larger encoded total was.
    QCOMPARE(QFileInfo(FDir.filePath(QStringLiteral("one.copy"))).size(), 70000);
}

// The window's path: the engine's typed reports straight into Show, as the gateway delivers them.
void TestProgress::reportsShowAsTheWindowShowsThem() {
    QWidget owner;
    owner.show();
    TProgressDisplay display(&owner);
    TStorageEngine engine;
    Configure(engine);
    QStringList labels;
    QList<const TfrmProgress*> dialogs;
    // One hook serves both transfers. It looks at the dialog after Show has handled the report, so
    // the closing report is noted as null.
    engine.SetProgressHook([&](const TTransferProgress& report) {
        display.Show(report);
        const TfrmProgress* dialog = display.ProgressDialog();
        dialogs << dialog;
        if (dialog && (labels.isEmpty() || labels.last() != dialog->lblProgress->text()))
            labels << dialog->lblProgress->text();
    });
    engine.UploadFiles(
        {WriteFile(QStringLiteral("four.bin"), 70000), WriteFile(QStringLiteral("five.txt"), 10)}, FFolder);
    // The extra parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    QCOMPARE(labels, (QStringList{QStringLiteral("Uploading four.bin (1 of 2)"),
                                  QStringLiteral("Uploading five.txt (2 of 2)"),
                                  QStringLiteral("Moving files to destination folder...")}));
    QVERIFY(dialogs.first());
    // Only the closing report may differ: with eight reports, seven must name the first dialog and
    // one is null. A second dialog would lower the count.
    QCOMPARE(dialogs.count(dialogs.first()), dialogs.size() - 1); // one dialog for the batch
    QVERIFY(!dialogs.last());
    QVERIFY(owner.findChildren<TfrmProgress*>().isEmpty());

    labels.clear();
    dialogs.clear();
    std::shared_ptr<TFileInfo> four;
    for (const auto& file : engine.ListFiles(FFolder))
        four = file->FileName == u"four.bin" ? file : four;
    QVERIFY(four);
    engine.DownloadFile(*four, FDir.filePath(QStringLiteral("four.copy")));
    QCOMPARE(labels, QStringList{QStringLiteral("Downloading four.bin")});
    QVERIFY(!dialogs.last());
    QVERIFY(owner.findChildren<TfrmProgress*>().isEmpty());
}

void TestProgress::failedUploadClosesTheDialog() {
    QWidget owner;
    TProgressDisplay display(&owner);
    TStorageEngine engine;
    Configure(engine);
    QList<TStep> steps;
    BindRecording(engine, display, steps);
    // The IMAP side works, the submission port refuses: the batch fails after its begin.
    engine.Configure(false, true, FStack->Host, FStack->User2, FStack->Password2, FStack->Host, FStack->User2,
                     QStringLiteral("wrong"), FStack->ImapsPort, FStack->SubmissionPort, true);
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             engine.UploadFiles({WriteFile(QStringLiteral("fails.bin"), 5000)}, FFolder));
    QVERIFY(!steps.isEmpty());
    // The end handler has to be called on failure as well, because it is what closes the dialog.
    QCOMPARE(steps.last().Handler, QStringLiteral("UploadEnd"));
    QVERIFY(!display.ProgressDialog());
    QVERIFY(owner.findChildren<TfrmProgress*>().isEmpty());
}

void TestProgress::commandsAreOffWhileATransferRuns() {
    const QString settings = FDir.filePath(QStringLiteral("window.conf"));
    WriteStackSettings(settings, *FStack);
    TForm6 form(
        {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), UnreachableVersionService});
    TModalDriver login;
    // Registered before the form starts, because the login window is modal and has to be answered
    // while the start-up calls below are still running.
    login.Then([&](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User2);
        modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password2);
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    form.FormCreate();
    form.show();
    if (!form.Storage()->ListFolders().contains(FFolder))
        form.Storage()->CreateFolder(FFolder);
    // UploadToSelectedFolder takes its target from the tree, so the folder must be the current
    // item first.
    form.trvFolders->setCurrentItem(form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), FFolder));
    QCOMPARE(login.Unexpected(), QStringList());

    // Samples the window whenever the transfer lets events through.
    TMainCommands& c = form.Commands();
    int samples = 0, enabledDuring = 0;
    QTimer sampler;
    // An interval of 0 fires on every pass of the event loop. The test itself is held inside the
    // upload call, so samples are taken only if that call lets events through.
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, this, [&] {
        // Passes without a progress dialog are not counted, as the commands may rightly be enabled
        // then.
        if (!form.Progress().ProgressDialog())
            return;
        ++samples;
        // Adds up over all samples, so a single command enabled once is enough to make the final
        // count differ from 0.
        for (QAction* command : c.EngineCommands())
            enabledDuring += command->isEnabled() ? 1 : 0;
        enabledDuring += form.trvFolders->isEnabled() + form.lstFiles->isEnabled();
        // Closing the window now waits for the transfer.
        form.close();
    });
    sampler.start();
    form.UploadToSelectedFolder({WriteFile(QStringLiteral("busy.bin"), 200000)});
    // Stopped before the checks, so that no further close() is requested while the window is shown
    // again below.
    sampler.stop();

    QVERIFY(samples > 0);
    QCOMPARE(enabledDuring, 0);
    QVERIFY(!form.Busy().IsBusy());
    // On again afterwards, with the new file listed and selected.
    QVERIFY(c.actUpload->isEnabled() && c.actOptions->isEnabled() && c.actOpenFile->isEnabled());
    QVERIFY(form.trvFolders->isEnabled() && form.lstFiles->isEnabled());
    QVERIFY(form.FileList().Count() > 0);
    // The close asked for during the transfer happens once it is over.
    QTRY_VERIFY(!form.isVisible());

    // And on the failure path too.
    form.show();
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             form.UploadToSelectedFolder({FDir.filePath(QStringLiteral("missing"))}));
    QVERIFY(!form.Busy().IsBusy());
    QVERIFY(c.actUpload->isEnabled() && c.actOptions->isEnabled() && form.trvFolders->isEnabled());
    QVERIFY(form.isVisible());
}

// Cancel pressed in the progress window during a real upload: nothing arrives in the folder or in
// Inbox, the error says so, and the next upload is not cancelled by it.
void TestProgress::cancelInTheWindowStopsTheUpload() {
    const QString settings = FDir.filePath(QStringLiteral("cancel.conf"));
    WriteStackSettings(settings, *FStack);
    TForm6 form(
        {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), UnreachableVersionService});
    TModalDriver login;
    login.Then([&](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User2);
        modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password2);
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    form.FormCreate();
    form.show();
    const QString folder = FCancelFolder;
    if (!form.Storage()->ListFolders().contains(folder))
        form.Storage()->CreateFolder(folder);
    form.trvFolders->setCurrentItem(form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), folder));
    QCOMPARE(login.Unexpected(), QStringList());

    // The transfer runs off the window's thread: the window's event loop, not the engine, paces it.
    std::atomic<QThread*> engineThread{nullptr};
    form.Storage()->SetTraceHook([&](const QString&) { engineThread = QThread::currentThread(); });
    QString detail;
    QTimer presser;
    presser.setInterval(0);
    connect(&presser, &QTimer::timeout, this, [&] {
        TfrmProgress* dialog = form.Progress().ProgressDialog();
        // Waits until part of the file has been counted, so the press lands in a running transfer.
        // Once the button is disabled, later passes leave detail as it was at the press.
        if (!dialog || dialog->Position() == 0 || !dialog->btnCancel->isEnabled())
            return;
        // Read before the click, which may change or close the dialog.
        detail = dialog->lblDetail->text();
        dialog->btnCancel->click();
    });
    presser.start();
    try {
        // 4 << 20 is 4194304 bytes, exactly 4.0 MiB, the size the detail text must show: the
        // file's own size rather than the larger encoded one.
        form.UploadToSelectedFolder({WriteFile(QStringLiteral("cancelled.bin"), 4 << 20)});
        QFAIL("the cancelled upload reported success");
    } catch (const EStowboxError& e) {
        QCOMPARE(e.Kind(), TErrorKind::ekCancelled);
        QCOMPARE(e.Message(),
                 QStringLiteral("The upload of \"cancelled.bin\" was cancelled before it was delivered."));
    }
    // Must stop before the second upload, which it would otherwise cancel too.
    presser.stop();
    QVERIFY(engineThread.load() && engineThread.load() != QThread::currentThread());
    QVERIFY2(detail.contains(QStringLiteral(" of 4.0 MiB")), qPrintable(detail));
    QVERIFY(!form.Progress().ProgressDialog());
    QVERIFY(!form.Busy().IsBusy());

    // The next upload runs to its end; the cancelled file is neither in the folder nor in Inbox.
    form.UploadToSelectedFolder({WriteFile(QStringLiteral("after.txt"), 10)});
    QStringList names;
    for (const auto& file : form.Storage()->ListFiles(folder))
        names << file->FileName;
    // The list must match completely, which works only because initTestCase removed the folder's
    // earlier content.
    QCOMPARE(names, QStringList{QStringLiteral("after.txt")});
    // Inbox may hold unrelated mail, so only the cancelled file's name is ruled out.
    for (const auto& file : form.Storage()->ListInbox())
        QVERIFY(file->FileName != QStringLiteral("cancelled.bin"));
}

// Listing and folder commands too: every protocol line goes from the engine's worker thread, so
// the window's own thread only waits in its event loop.
void TestProgress::windowCommandsTalkToTheServerOffItsThread() {
    const QString settings = FDir.filePath(QStringLiteral("threads.conf"));
    WriteStackSettings(settings, *FStack);
    TForm6 form(
        {settings, [] { throw TQuitCalled(); }, QStringLiteral("example.test"), UnreachableVersionService});
    TModalDriver login;
    login.Then([&](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User2);
        modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password2);
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    form.FormCreate();
    form.show();
    QCOMPARE(login.Unexpected(), QStringList());

    // Guards the set and the counter, which the hook changes on the engine's thread.
    QMutex lock;
    QSet<QThread*> threads;
    int lines = 0;
    // Set only after start-up, so just the two commands below are traced.
    form.Storage()->SetTraceHook([&](const QString&) {
        const QMutexLocker locked(&lock);
        threads.insert(QThread::currentThread());
        ++lines;
    });
    form.RefreshFolderTree();
    form.ShowFolderFiles(form.FolderTree().RootNode());
    // Removed before the results are read, since the reads below take no lock.
    form.Storage()->SetTraceHook(nullptr);
    QVERIFY(lines > 0);
    // Both commands must use the same thread; the next check makes sure it is not the window's.
    QCOMPARE(threads.size(), 1);
    QVERIFY(!threads.contains(QThread::currentThread()));
}

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
