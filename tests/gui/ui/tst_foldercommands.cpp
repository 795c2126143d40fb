// The folder commands and folder moves of the window, each checked on the real server (alice's
// account); folders of this test live below _SB/gui-tree.
#include "TMailStack.h"
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TreeShape.h"
#include "base/EStowboxError.h"
#include "storage/UGMailStorage.h"
#include "ui/MainForm.h"
#include "ui/TFileList.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Thrown by the quit callback that init hands to the form, so a request to quit surfaces in the
// test as an exception.
struct TQuitCalled {};

// Has no slash at the end, so callers add one before a relative name. The same path is spelled out
// again in the regular expressions of Seed and cleanupTestCase and, as "gui-tree/...", in the
// expected messages; change them together.
const QString Base = QStringLiteral("_SB/gui-tree");

} // namespace

class TestFolderCommands : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase has found the stack. Configure and init dereference it without a
    // check.
    std::optional<TMailStack> FStack;
    // Shared by all tests of the run: it holds the settings file and the local copies of uploaded
    // files, which a later test overwrites when it uses the same name.
    QTemporaryDir FDir;
    std::unique_ptr<TForm6> FForm;
    // Answers modal dialogs with the steps queued by Then, in order. Its Seen list starts with the
    // login, so a size of 1 means that nothing else was asked.
    std::unique_ptr<TModalDriver> FDriver;

    void Configure(TStorageEngine& engine) const { FStack->ConfigureEngine(engine, 1); }

    // The folders below Base as the server has them now, relative to it, sorted.
    QStringList ServerFolders() const {
        // A separate engine for each call, so the result is what the server reports and not what
        // the window remembers.
        TStorageEngine engine;
        Configure(engine);
        QStringList below;
        for (const QString& folder : engine.ListFolders()) {
            // The slash in the prefix leaves out Base itself and a neighbour such as
            // "_SB/gui-tree2". Base has 12 characters, so "_SB/gui-tree/a/n" is cut from position
            // 13 and gives "a/n".
            if (folder.startsWith(Base + u'/'))
                below << folder.mid(Base.size() + 1);
        }
        // Makes the comparisons independent of the server's order; expected lists must therefore
        // be written in sorted order.
        below.sort();
        return below;
    }

    // Base on the server holds exactly these folders, and the window shows them.
    void Seed(const QStringList& folders) {
        TStorageEngine engine;
        Configure(engine);
        engine.EnsureRootFolder();
        // Matches Base as well as everything below it, but no folder whose name merely begins with
        // "gui-tree".
        QStringList existing = engine.ListFolders().filter(QRegularExpression(u"^_SB/gui-tree(/|$)"_qs));
        // More slashes means deeper, so sub-folders are deleted ahead of their parents:
        // "_SB/gui-tree/a/b" (3), then "_SB/gui-tree/a" (2), then Base (1).
        std::sort(existing.begin(), existing.end(),
                  [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
        for (const QString& folder : existing)
            engine.DeleteFolder(folder);
        // The loop above removed Base too if it was there, so it has to be made again before its
        // sub-folders.
        engine.CreateFolder(Base);
        // Folders are created in the order given, so callers list a parent before its children.
        for (const QString& folder : folders)
            engine.CreateFolder(Base + u'/' + folder);
        // The changes above went through another engine, so the window has to read the folders
        // again. Look up nodes after this, not before.
        FForm->Button1Click();
    }

    // An empty name gives the node of Base, not the root of the tree. The result is null when the
    // tree has no such folder, which the refresh test relies on.
    QTreeWidgetItem* Node(const QString& relative) const {
        return FForm->FolderTree().FindFolder(relative.isEmpty() ? Base : Base + u'/' + relative);
    }

    void Select(const QString& relative) {
        QTreeWidgetItem* node = Node(relative);
        QVERIFY2(node, qPrintable(relative));
        // Making the node current also makes the window list its files, so a test that expects a
        // file in the list uploads it before selecting.
        FForm->trvFolders->setCurrentItem(node);
    }

    // Gives the full path including Base, unlike ServerFolders, whose names are relative.
    QString Selected() const { return FForm->FolderTree().NodeMailboxName(FForm->trvFolders->currentItem()); }

    void Upload(const QString& relative, const QString& name) {
        const QString path = FDir.filePath(name);
        QFile file(path);
        // QFile::write returns the number of bytes taken, 6 for "stored"; a short write fails the
        // test here rather than in a later count.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("stored") == 6);
        // Closing flushes the buffered bytes, so the upload reads the whole file from disk.
        file.close();
        TStorageEngine engine;
        Configure(engine);
        engine.UploadFiles({path}, Base + u'/' + relative);
    }

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test
    // function, or around each row of a data-driven one. A slot ending in _data supplies the rows
    // for its namesake.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void newFolder();
    void renameInPlace();
    void renameNodeBelowItsNamesake();
    void refusedRenameKeepsTheCaption();
    void deleteFolder_data();
    void deleteFolder();
    void folderDraggedOntoTheRoot();
    void folderDraggedOntoItselfOrBelow_data();
    void folderDraggedOntoItselfOrBelow();
    void refreshShowsOtherClientsFoldersAndKeepsTheSelection();
};

void TestFolderCommands::initTestCase() {
    QString problem;
    FStack = TMailStack::Required(problem);
    if (!FStack)
        QFAIL(qPrintable(problem));
}

void TestFolderCommands::init() {
    // The settings must be on disk before the form is built, as the form gets only their path.
    const QString settings = FDir.filePath(QStringLiteral("window.conf"));
    WriteStackSettings(settings, *FStack);
    FForm = std::make_unique<TForm6>(TForm6Setup{settings, [] { throw TQuitCalled(); },
                                                 QStringLiteral("example.test"), UnreachableVersionService});
    FDriver = std::make_unique<TModalDriver>();
    // Queued before FormCreate because a modal dialog holds up its caller until it is answered; a
    // step added afterwards would come too late.
    FDriver->Then([this](QWidget* modal) {
        modal->findChild<QLineEdit*>(QStringLiteral("edtUsername"))->setText(FStack->User1);
        modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(FStack->Password1);
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    FForm->FormCreate();
    FForm->show();
    // The tests send keys to the tree and ask for the rectangles of its rows, which needs a window
    // that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
}

void TestFolderCommands::cleanup() {
    // Checked here so that it holds for each test and row without an assertion of its own.
    if (FDriver)
        QCOMPARE(FDriver->Unexpected(), QStringList());
    FDriver.reset();
    FForm.reset();
}

void TestFolderCommands::cleanupTestCase() {
    // Without a stack there is nothing to tidy up, and Configure would dereference an empty
    // optional.
    if (!FStack)
        return;
    TStorageEngine engine;
    Configure(engine);
    // Deletes the same set as Seed, again deepest first, but does not create Base afterwards.
    // Folders outside Base are not matched, so a test that makes one removes it itself.
    QStringList existing = engine.ListFolders().filter(QRegularExpression(u"^_SB/gui-tree(/|$)"_qs));
    std::sort(existing.begin(), existing.end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& folder : existing)
        engine.DeleteFolder(folder);
}

void TestFolderCommands::newFolder() {
    Seed({QStringLiteral("a")});
    Select(QStringLiteral("a"));
    QString prompt;
    // Runs inside trigger() below, while the dialog is open, so capturing the locals by reference
    // is fine. The prompt is recorded before the name is typed, to show what the field held at
    // first.
    FDriver->Then([&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input);
        prompt = input->windowTitle() + u'|' + input->labelText() + u'|' + input->textValue();
        input->setTextValue(QStringLiteral("n"));
        input->accept();
    });
    FForm->Commands().actNewFolder->trigger();
    // The bar at the end with nothing after it means that the field opened empty.
    QCOMPARE(prompt, QStringLiteral("Folder Name|Please enter new folder name:|"));
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/n"}));
    // The new folder becomes the selected one, and its file list is empty.
    QCOMPARE(Selected(), Base + QStringLiteral("/a/n"));
    QCOMPARE(FForm->FileList().Count(), 0);

    // Cancel creates nothing.
    FDriver->Then([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    FForm->Commands().actNewFolder->trigger();
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/n"}));
    // TreeShape leaves out the node it is given and puts children in parentheses, with a space
    // between siblings: "a(n)" is one folder a holding n.
    QCOMPARE(TreeShape(Node(QString())), QStringLiteral("a(n)"));

    // A "/" would make two levels on the server and one node here: refused, nothing created, and
    // the name comes back for correction.
    QString offered;
    // One trigger leads to three dialogs here: the prompt, the error box and the prompt again. The
    // three steps must be queued in that order before the trigger.
    FDriver->Then([](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input);
        input->setTextValue(QStringLiteral("x/y"));
        input->accept();
    });
    FDriver->Then([](QWidget* box) { TModalDriver::Click(box, QStringLiteral("OK")); });
    FDriver->Then([&](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input);
        offered = input->textValue();
        input->reject();
    });
    FForm->Commands().actNewFolder->trigger();
    // The last entry is the reopened prompt, so the error box is the one before it. Seen holds 6
    // entries by now (login, three earlier prompts, box, prompt), which makes this index 4.
    QCOMPARE(FDriver->Seen().at(FDriver->Seen().size() - 2),
             QStringLiteral("Error | A folder name cannot contain \"/\". To put a folder inside another, "
                            "select that folder first, then choose New Folder."));
    QCOMPARE(offered, QStringLiteral("x/y"));
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/n"}));
    QCOMPARE(TreeShape(Node(QString())), QStringLiteral("a(n)"));
    // So is a rename to such a name.
    QVERIFY_THROWS_EXCEPTION(EStowboxError,
                             FForm->trvFoldersEdited(Node(QStringLiteral("a/n")), QStringLiteral("p/q")));
    // The handler was called directly, so the refusal arrived as an exception. Neither the server
    // nor the caption may have changed.
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/n"}));
    QCOMPARE(Node(QStringLiteral("a/n"))->text(0), QStringLiteral("n"));
}

void TestFolderCommands::renameInPlace() {
    Seed({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")});
    Upload(QStringLiteral("a/b"), QStringLiteral("kept.txt"));
    Select(QStringLiteral("a/b"));
    // Kept across the rename on purpose: the caption must change on this very node, without the
    // tree being rebuilt.
    QTreeWidgetItem* node = FForm->trvFolders->currentItem();
    FForm->trvFolders->setFocus();
    QTest::keyClick(FForm->trvFolders, Qt::Key_F2);
    // The tree creates its line editor as a child widget when editing starts, so it can only be
    // found after F2.
    auto* editor = FForm->trvFolders->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    // With the old text selected, the typed name replaces "b" instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item delegate commits the text only after the Return key has been handled, so the check
    // has to wait for it.
    QTRY_COMPARE(node->text(0), QStringLiteral("renamed"));
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/renamed", "a/renamed/c"}));
    QCOMPARE(TreeShape(Node(QString())), QStringLiteral("a(renamed(c))"));

    // The files stay where they are and can still be listed from the node.
    FForm->ShowFolderFiles(node);
    QCOMPARE(FForm->FileList().Count(), 1);
}

void TestFolderCommands::renameNodeBelowItsNamesake() {
    Seed({QStringLiteral("a"), QStringLiteral("a/a")});
    // Both levels carry the same name, so only the last part of the path may be replaced: "a/a"
    // must become "a/z", not "z/a" or "z/z".
    FForm->trvFoldersEdited(Node(QStringLiteral("a/a")), QStringLiteral("z"));
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/z"}));
    QCOMPARE(TreeShape(Node(QString())), QStringLiteral("a(z)"));
}

void TestFolderCommands::refusedRenameKeepsTheCaption() {
    Seed({QStringLiteral("a"), QStringLiteral("b")});
    Select(QStringLiteral("a"));
    FForm->trvFolders->setFocus();
    QTest::keyClick(FForm->trvFolders, Qt::Key_F2);
    auto* editor = FForm->trvFolders->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("b"));
    QString error;
    // Here the rename goes through the editor, so the refusal shows as an error box. The step must
    // be queued before Return is pressed.
    FDriver->Then([&](QWidget* modal) {
        error = TModalDriver::Describe(modal);
        TModalDriver::Click(modal, QStringLiteral("OK"));
    });
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!error.isEmpty());
    // Only the start and the end of the message are fixed; whatever stands between them is left
    // open.
    QVERIFY2(error.startsWith(QStringLiteral("Error | The folder gui-tree/b already exists on the server")),
             qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("\nA folder of that name exists already: choose another name.")),
             qPrintable(error));
    QCOMPARE(Node(QStringLiteral("a"))->text(0), QStringLiteral("a"));
    QCOMPARE(ServerFolders(), (QStringList{"a", "b"}));
}

void TestFolderCommands::deleteFolder_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("withFile"); // the folder (below Base) that gets one; "" for none
    QTest::addColumn<QString>("question"); // "" when none is expected
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QString>("tree");
    // Serves as the starting folders and, in the Cancel row, as the expected result too.
    const QStringList two{"a", "b"};
    // The question names the folder and what goes with it.
    const QString notEmpty = QStringLiteral("Delete the folder \"gui-tree/a\" and the 1 file in it?");
    QTest::newRow("empty: no question")
        << two << QString() << QString() << QString() << QStringList{"b"} << "b";
    QTest::newRow("with a file, Cancel")
        << two << "a" << notEmpty << QStringLiteral("Cancel") << two << "a b";
    // The ampersand belongs to the button's text, where Qt uses it to mark the shortcut key.
    QTest::newRow("with a file, Delete")
        << two << "a" << notEmpty << QStringLiteral("&Delete") << QStringList{"b"} << "b";
    // The sub-folders and their files go with it, after one question that counts them.
    const QString tree =
        QStringLiteral("Delete the folder \"gui-tree/a\" with its 2 sub-folders and 1 file?");
    // The question counts a/s and a/s/t as the 2 sub-folders, without a itself, and finds the 1
    // file two levels down in a/s/t.
    const QStringList deep{"a", "a/s", "a/s/t", "b"};
    QTest::newRow("with sub-folders, Delete")
        << deep << "a/s/t" << tree << QStringLiteral("&Delete") << QStringList{"b"} << "b";
    QTest::newRow("with sub-folders, Cancel")
        << deep << "a/s/t" << tree << QStringLiteral("Cancel") << deep << "a(s(t)) b";
}

void TestFolderCommands::deleteFolder() {
    QFETCH(QStringList, folders);
    QFETCH(QString, withFile);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QStringList, server);
    QFETCH(QString, tree);
    Seed(folders);
    if (!withFile.isEmpty())
        Upload(withFile, QStringLiteral("inside.txt"));
    Select(QStringLiteral("a"));
    // Only files directly in a are listed: with the file in a/s/t the count is 0, although the
    // question will still mention it.
    QCOMPARE(FForm->FileList().Count(), withFile == u"a" ? 1 : 0);
    if (!answer.isEmpty())
        FDriver->Then([&](QWidget* modal) { TModalDriver::Click(modal, answer); });
    FForm->Commands().actDeleteFolder->trigger();

    // The login is always the first entry; a question adds a second. An empty folder must go
    // without one.
    QCOMPARE(FDriver->Seen().size(), question.isEmpty() ? 1 : 2);
    if (!question.isEmpty())
        QCOMPARE(FDriver->Seen().last(), QStringLiteral("Confirm | ") + question);
    QCOMPARE(ServerFolders(), server);
    // Splitting at spaces works for these rows because no folder has two children: "a(s(t)) b"
    // gives "a(s(t))" and "b". A shape such as "a(s t)" would be torn apart.
    QStringList shown = TreeShape(Node(QString())).split(u' ', Qt::SkipEmptyParts);
    shown.sort(); // in the server's order
    QCOMPARE(shown.join(u' '), tree);
    // Whatever node the tree selected instead, it is selected and listed.
    QVERIFY(FForm->trvFolders->currentItem());
    // An expected tree that still contains a belongs to a Cancel row, where the selection must not
    // have moved.
    if (tree.contains(u'a'))
        QCOMPARE(Selected(), Base + QStringLiteral("/a"));
}

void TestFolderCommands::folderDraggedOntoTheRoot() {
    Seed({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")});
    Upload(QStringLiteral("a/b"), QStringLiteral("moved.txt"));
    Select(QStringLiteral("a/b"));
    QTreeWidgetItem* root = FForm->FolderTree().RootNode();
    // Calls the drop handler directly, with the middle of the target's row as the drop point. The
    // dragged folder is the selected one, a/b.
    FForm->trvFoldersDragDrop(FForm->trvFolders, FForm->trvFolders->visualItemRect(root).center());

    TStorageEngine engine;
    Configure(engine);
    const QStringList all = engine.ListFolders();
    QVERIFY(all.contains(QStringLiteral("_SB/b")) && all.contains(QStringLiteral("_SB/b/c")));
    QCOMPARE(ServerFolders(), QStringList{"a"});
    QCOMPARE(TreeShape(Node(QString())), QStringLiteral("a"));
    // The selection follows the folder to its new place, and its sub-folder and file have come
    // along.
    QCOMPARE(Selected(), QStringLiteral("_SB/b"));
    QCOMPARE(TreeShape(FForm->trvFolders->currentItem()), QStringLiteral("c"));
    QCOMPARE(FForm->FileList().Count(), 1);
    // The moved folder now lies outside Base, where neither Seed nor cleanupTestCase would remove
    // it.
    engine.DeleteFolder(QStringLiteral("_SB/b/c"));
    engine.DeleteFiles(QStringLiteral("_SB/b"), engine.ListFiles(QStringLiteral("_SB/b")));
    engine.DeleteFolder(QStringLiteral("_SB/b"));
}

void TestFolderCommands::folderDraggedOntoItselfOrBelow_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::newRow("onto itself") << "a"
                                 << "a";
    QTest::newRow("onto its child") << "a"
                                    << "a/b";
    QTest::newRow("onto its grandchild") << "a"
                                         << "a/b/c";
    // An empty name stands for the root of the tree here, not for Base as it does in Node.
    QTest::newRow("root onto a folder") << ""
                                        << "a/b";
}

void TestFolderCommands::folderDraggedOntoItselfOrBelow() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    Seed({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c")});
    // An item below a closed parent has no visible rectangle, so the drop point would miss a/b or
    // a/b/c.
    FForm->trvFolders->expandAll();
    if (dragged.isEmpty())
        FForm->trvFolders->setCurrentItem(FForm->FolderTree().RootNode());
    else
        Select(dragged);
    // Taken from the root rather than from Base, so a folder moved anywhere in the tree would show
    // up as a difference.
    const QString before = TreeShape(FForm->FolderTree().RootNode());
    FForm->trvFoldersDragDrop(FForm->trvFolders, FForm->trvFolders->visualItemRect(Node(target)).center());
    QCOMPARE(TreeShape(FForm->FolderTree().RootNode()), before);
    QCOMPARE(ServerFolders(), (QStringList{"a", "a/b", "a/b/c"}));
    QCOMPARE(FDriver->Seen().size(), 1); // the login only
}

void TestFolderCommands::refreshShowsOtherClientsFoldersAndKeepsTheSelection() {
    Seed({QStringLiteral("a"), QStringLiteral("b")});
    Upload(QStringLiteral("a"), QStringLiteral("in-a.txt"));
    Select(QStringLiteral("a"));
    // Plays the other client for the whole test; the window learns of its changes only through
    // Refresh.
    TStorageEngine other;
    Configure(other);
    other.CreateFolder(Base + QStringLiteral("/a/fresh"));
    // Sets one node open and one closed, so that a refresh which opens or closes everything fails
    // one of the checks below.
    Node(QString())->setExpanded(true);
    Node(QStringLiteral("a"))->setExpanded(false);
    FForm->Commands().actRefresh->trigger();
    // Looks only for this part, so the position of b beside it does not matter.
    QCOMPARE(TreeShape(Node(QString())).contains(QStringLiteral("a(fresh)")), true);
    QCOMPARE(Selected(), Base + QStringLiteral("/a"));
    // The list belongs to the selected folder, read again for its new node.
    QCOMPARE(FForm->FileList().Count(), 1);
    QCOMPARE(FForm->FileList().SelectedFileInfos().first()->FileName, QStringLiteral("in-a.txt"));
    // What was open stays open, and what was closed stays closed.
    QVERIFY(Node(QString())->isExpanded());
    QVERIFY(!Node(QStringLiteral("a"))->isExpanded());
    // The opposite case: a now has the child "fresh" and is open, and must still be open on the
    // node found after the refresh.
    Node(QStringLiteral("a"))->setExpanded(true);
    FForm->Commands().actRefresh->trigger();
    QVERIFY(Node(QStringLiteral("a"))->isExpanded());

    // A folder another client removed: the root is selected and its files listed.
    Select(QStringLiteral("b"));
    other.DeleteFolder(Base + QStringLiteral("/b"));
    FForm->Commands().actRefresh->trigger();
    QVERIFY(!Node(QStringLiteral("b")));
    QCOMPARE(FForm->trvFolders->currentItem(), FForm->FolderTree().RootNode());
    // The root may hold files that are not from this test, so the expected count is read from the
    // server instead of being a fixed number.
    QCOMPARE(FForm->FileList().Count(), other.ListFiles(QStringLiteral("/")).size());

    // With the top folder selected, Refresh reads its files again too: one stored meanwhile
    // shows, as a list an earlier failure left empty would fill again.
    const QString path = FDir.filePath(QStringLiteral("top-refresh.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("top") == 3);
    file.close();
    other.UploadFiles({path}, QStringLiteral("/"));
    FForm->Commands().actRefresh->trigger();
    QCOMPARE(FForm->trvFolders->currentItem(), FForm->FolderTree().RootNode());
    QCOMPARE(FForm->FileList().Count(), other.ListFiles(QStringLiteral("/")).size());
    // Collects only the file uploaded above, so that other files in the top folder survive the
    // deletion.
    TFileInfos mine;
    for (const auto& stored : other.ListFiles(QStringLiteral("/"))) {
        if (stored->FileName == u"top-refresh.txt")
            mine << stored;
    }
    other.DeleteFiles(QStringLiteral("/"), mine);
    QCOMPARE(FDriver->Seen().size(), 1); // the login only
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestFolderCommands)
#include "tst_foldercommands.moc"
