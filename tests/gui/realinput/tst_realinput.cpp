// The window under Xvfb with real pointer and key events from xdotool: a folder dragged onto another
// folder node, Cancel clicked during a real upload, each checked on the mail stack after, and the
// file list's keys.
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TestFiles.h"
#include "base/EStowboxError.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TEngineBusy.h"
#include "ui/TFolderTree.h"
#include "ui/TProgressDisplay.h"
#include "ui/UfrmProgress.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Thrown by the callback that OpenWindow hands to the form. No test catches it, so a call of that
// callback cannot pass unnoticed.
struct TQuitCalled {};

// Runs xdotool with args without waiting, so the window's event loop takes the events meanwhile.
void Xdotool(const QStringList& args) {
    // This checks only that the process started. Its exit code is never seen, so the tests wait
    // for the effect of the events instead.
    QVERIFY(QProcess::startDetached(QStringLiteral("xdotool"), args));
}

// rect is in the widget's own coordinates, while xdotool wants screen coordinates. Rectangles from
// visualItemRect are relative to the viewport, so callers pass the viewport and not the tree or
// list.
QPoint Center(QWidget* widget, const QRect& rect) {
    return widget->mapToGlobal(rect.center());
}

QStringList PointArgs(const QPoint& at) {
    return {QString::number(at.x()), QString::number(at.y())};
}

} // namespace

// The tests share server folders that are made once, and each opens its own window on them. A test
// therefore must not disturb what another needs: the folder drag puts a subfolder below onto, but
// the cancel test still relies on onto holding no files.
class TestRealInput : public QObject {
    Q_OBJECT

private:
    std::optional<TMailStack> FStack;
    QTemporaryDir FDir;
    // The folders the tests fill all lie below this one, so RemoveRoot can find them by this text.
    const QString FRoot = QStringLiteral("_SB/real-input");

    // Logs in as the same user the engines in this class are configured for, so they see what the
    // window changes. Returns null when the window does not appear, which callers check first.
    std::unique_ptr<TForm6> OpenWindow() {
        const QString settings = FDir.filePath(QStringLiteral("window.conf"));
        WriteStackSettings(settings, *FStack);
        auto form =
            std::make_unique<TForm6>(TForm6Setup{settings, [] { throw TQuitCalled(); },
                                                 QStringLiteral("example.test"), UnreachableVersionService});
        // The driver has to be ready before FormCreate: a modal login keeps that call from
        // returning, so the fields could not be filled in after it.
        TModalDriver login;
        login.Then([&](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User2);
            modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password2);
            TModalDriver::Click(modal, QStringLiteral("OK"));
        });
        form->FormCreate();
        form->show();
        // Real clicks land on whatever the X server shows at a point, so the window must be on
        // screen before positions are used.
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        return form;
    }

    void RemoveRoot() {
        TStorageEngine engine;
        FStack->ConfigureEngine(engine, 2);
        QStringList folders = engine.ListFolders().filter(FRoot);
        // A name sorts after its own prefix, so descending order deletes children before parents:
        // _SB/real-input/onto/from goes before _SB/real-input/onto.
        std::sort(folders.begin(), folders.end(), std::greater<>());
        for (const QString& folder : folders)
            engine.DeleteFolder(folder);
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("STOWBOX_TEST_DISPLAY"))
            TMailStack::Skip(QStringLiteral(
                "STOWBOX_TEST_DISPLAY is not set; scripts/test starts an X server for this test"));
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            TMailStack::Skip(QStringLiteral("xdotool is not installed"));
        QString problem;
        FStack = TMailStack::Required(problem);
        QVERIFY2(FStack, qPrintable(problem));
        // Clears what an interrupted run may have left. An old onto/from, for example, would make
        // the folder drag look successful before it happened.
        RemoveRoot();
        TStorageEngine engine;
        FStack->ConfigureEngine(engine, 2);
        engine.EnsureRootFolder();
        engine.CreateFolder(FRoot + QStringLiteral("/from"));
        engine.CreateFolder(FRoot + QStringLiteral("/onto"));
        engine.CreateFolder(FRoot + QStringLiteral("/target"));
        engine.UploadFiles({WriteTestFile(FDir.path(), QStringLiteral("moved.txt"), 100)},
                           FRoot + QStringLiteral("/files"));
        // The keyboard test waits for exactly these three rows, so a file added here changes the
        // count it expects.
        engine.UploadFiles({WriteTestFile(FDir.path(), QStringLiteral("alpha.txt"), 10),
                            WriteTestFile(FDir.path(), QStringLiteral("readme.md"), 20),
                            WriteTestFile(FDir.path(), QStringLiteral("report.pdf"), 30)},
                           FRoot + QStringLiteral("/keys"));
    }

    void cleanupTestCase() {
        // initTestCase can end before FStack is set, and then there is no server to clean up.
        if (FStack)
            RemoveRoot();
    }

    // Pressed on one node, dragged with the button down, released on another: the folder moves
    // below it on the server and in the tree.
    void folderDraggedOntoAFolderByMouse() {
        auto form = OpenWindow();
        QVERIFY(form);
        QTreeWidgetItem* from = form->FolderTree().FindFolder(FRoot + QStringLiteral("/from"));
        QTreeWidgetItem* onto = form->FolderTree().FindFolder(FRoot + QStringLiteral("/onto"));
        QVERIFY(from && onto);
        form->trvFolders->setCurrentItem(from);
        // Scrolling shifts the rows, so it comes before either rectangle is read.
        form->trvFolders->scrollToItem(onto);
        QWidget* viewport = form->trvFolders->viewport();
        const QPoint start = Center(viewport, form->trvFolders->visualItemRect(from));
        const QPoint end = Center(viewport, form->trvFolders->visualItemRect(onto));
        // One xdotool process plays the whole chain. The first move with the button down covers 12
        // + 4 = 16 pixels, past Qt's default drag distance of 10, so the drag begins before the
        // pointer heads for the target. The pauses give the window time to handle each step.
        Xdotool(QStringList{"mousemove"} + PointArgs(start) + QStringList{"mousedown", "1", "sleep", "0.3"} +
                QStringList{"mousemove"} + PointArgs(start + QPoint(12, 4)) + QStringList{"sleep", "0.3"} +
                QStringList{"mousemove"} + PointArgs(end) + QStringList{"sleep", "0.3", "mouseup", "1"});
        // The tree is awaited before the idle state: just after xdotool starts the window is still
        // idle, and an idle check alone would pass at once.
        QTRY_VERIFY_WITH_TIMEOUT(form->FolderTree().FindFolder(FRoot + QStringLiteral("/onto/from")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy().IsBusy(), 20000);
        // A separate engine asks the server, since the tree could show a move that never took
        // place there. The old path must be gone too, which tells a move from a copy.
        TStorageEngine engine;
        FStack->ConfigureEngine(engine, 2);
        const QStringList folders = engine.ListFolders();
        QVERIFY(folders.contains(FRoot + QStringLiteral("/onto/from")));
        QVERIFY(!folders.contains(FRoot + QStringLiteral("/from")));
    }

    // A stored file dragged from the list onto a folder node by mouse moves there.
    void fileDraggedOntoAFolderByMouse() {
        auto form = OpenWindow();
        QVERIFY(form);
        QTreeWidgetItem* files = form->FolderTree().FindFolder(FRoot + QStringLiteral("/files"));
        QTreeWidgetItem* target = form->FolderTree().FindFolder(FRoot + QStringLiteral("/target"));
        QVERIFY(files && target);
        form->trvFolders->setCurrentItem(files);
        // Being idle is not enough, because the row's rectangle is read below and the row has to
        // exist by then.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy().IsBusy() && form->lstFiles->topLevelItemCount() == 1, 20000);
        form->trvFolders->scrollToItem(target);
        QWidget* list = form->lstFiles->viewport();
        const QPoint start = Center(list, form->lstFiles->visualItemRect(form->lstFiles->topLevelItem(0)));
        const QPoint end = Center(form->trvFolders->viewport(), form->trvFolders->visualItemRect(target));
        // The file's row, unlike the folder, was not made current in code, so a click selects it
        // before the press that starts the drag.
        Xdotool(QStringList{"mousemove"} + PointArgs(start) + QStringList{"click", "1", "sleep", "0.3"} +
                QStringList{"mousedown", "1", "sleep", "0.3", "mousemove"} +
                PointArgs(start + QPoint(12, 4)) + QStringList{"sleep", "0.3", "mousemove"} + PointArgs(end) +
                QStringList{"sleep", "0.3", "mouseup", "1"});
        TStorageEngine engine;
        FStack->ConfigureEngine(engine, 2);
        // The listing is requested anew on each try, so this waits for the server and not for the
        // window.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.ListFiles(FRoot + QStringLiteral("/target")).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy().IsBusy(), 20000);
        QVERIFY(engine.ListFiles(FRoot + QStringLiteral("/files")).isEmpty());
    }

    // Real key presses in the file list: typing finds a name, Shift+F10 and the Menu key open the
    // list's menu and Esc closes it with the keys still in the list, and the pane the keys left
    // shows its selection muted.
    void keyboardByRealKeys() {
        auto form = OpenWindow();
        QVERIFY(form);
        QTreeWidgetItem* keys = form->FolderTree().FindFolder(FRoot + QStringLiteral("/keys"));
        QVERIFY(keys);
        form->trvFolders->setCurrentItem(keys);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy().IsBusy() && form->lstFiles->topLevelItemCount() == 3, 20000);
        // xdotool sends keys to the window that has the X focus, so the window must be active and
        // the list focused before the first key.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->lstFiles->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form->lstFiles);

        // The letters have to arrive close together to count as one search. After re both
        // readme.md and report.pdf fit; the a leaves only readme.md.
        Xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("rea")});
        QTRY_COMPARE_WITH_TIMEOUT(form->lstFiles->currentItem()->text(0), QStringLiteral("readme.md"), 10000);

        for (const QString& key : {QStringLiteral("shift+F10"), QStringLiteral("Menu")}) {
            // Stays true once a tick has seen a popup, so the wait below does not depend on
            // looking at the right moment.
            bool opened = false;
            QTimer watch;
            watch.setInterval(20);
            connect(&watch, &QTimer::timeout, this,
                    [&] { opened = opened || QApplication::activePopupWidget(); });
            watch.start();
            Xdotool({QStringLiteral("key"), key});
            QTRY_VERIFY2_WITH_TIMEOUT(opened, qPrintable(key), 10000);
            Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 10000);
            // The next key of the loop, and the shift+Tab after it, reach the list only if closing
            // the menu gave the focus back.
            QTRY_COMPARE(QApplication::focusWidget(), form->lstFiles);
        }

        const QColor focusedHighlight =
            form->lstFiles->palette().color(QPalette::Active, QPalette::Highlight);
        Xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != form->lstFiles, 10000);
        // Both colours come from the Active group, as the window stays active while the focus
        // moves inside it. A difference therefore means that the list's own palette changed when
        // it lost the focus.
        QVERIFY(form->lstFiles->palette().color(QPalette::Active, QPalette::Highlight) != focusedHighlight);
    }

    // Cancel clicked with the mouse while a large file goes up: nothing arrives in the folder.
    void cancelClickedDuringAnUpload() {
        auto form = OpenWindow();
        QVERIFY(form);
        QTreeWidgetItem* onto = form->FolderTree().FindFolder(FRoot + QStringLiteral("/onto"));
        QVERIFY(onto);
        form->trvFolders->setCurrentItem(onto);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Busy().IsBusy(), 20000);
        bool clicked = false;
        QTimer clicker;
        clicker.setInterval(50);
        // UploadToSelectedFolder below returns only when the upload has ended, so the click has to
        // come from a timer that fires while it runs.
        connect(&clicker, &QTimer::timeout, this, [&] {
            TfrmProgress* dialog = form->Progress().ProgressDialog();
            // A position other than 0 shows that the transfer is under way. The clicked flag keeps
            // later ticks from sending a second click.
            if (clicked || !dialog || !dialog->isVisible() || dialog->Position() == 0)
                return;
            clicked = true;
            Xdotool(QStringList{"mousemove"} +
                    PointArgs(Center(dialog->btnCancel, dialog->btnCancel->rect())) +
                    QStringList{"sleep", "0.2", "click", "1"});
        });
        clicker.start();
        // Starts with a kind other than the expected one, so an upload that finishes without
        // throwing fails the comparison below.
        TErrorKind kind = TErrorKind::ekInternal;
        try {
            // 512 << 20 is 536,870,912 bytes, enough to keep the upload going while the dialog
            // appears, a tick finds it and xdotool makes its click.
            form->UploadToSelectedFolder(
                {WriteTestFile(FDir.path(), QStringLiteral("large.bin"), 512 << 20)});
        } catch (const EStowboxError& e) {
            kind = e.Kind();
        }
        clicker.stop();
        // Checked first, so a failure shows whether the button was ever clicked before the kind of
        // error is judged.
        QVERIFY(clicked);
        QCOMPARE(kind, TErrorKind::ekCancelled);
        TStorageEngine engine;
        FStack->ConfigureEngine(engine, 2);
        QVERIFY(engine.ListFiles(FRoot + QStringLiteral("/onto")).isEmpty());
        // The inbox is searched as well, so a file that missed the folder but was left there still
        // fails the test.
        for (const auto& file : engine.ListInbox())
            QVERIFY(file->FileName != QStringLiteral("large.bin"));
    }
};

int main(int argc, char* argv[]) {
    // The X server scripts/test started, in place of the offscreen platform the other tests use.
    if (const QByteArray display = qgetenv("STOWBOX_TEST_DISPLAY"); !display.isEmpty()) {
        // Both variables must be set before QApplication is constructed, which picks the platform
        // and connects to the display. The xdotool processes inherit DISPLAY, so their events
        // reach the same X server.
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    TestRealInput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_realinput.moc"
