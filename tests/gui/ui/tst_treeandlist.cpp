// The folder tree's nodes and the file list's entries as the window builds them, and the
// commands' enabling, without a server: the engine is never reached.
#include "TModalDriver.h"
#include "TStackConfig.h"
#include "TreeShape.h"
#include "ui/MainForm.h"
#include "ui/TFileList.h"
#include "ui/TFocusedPane.h"
#include "ui/TFolderTree.h"
#include "ui/TMainCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Entries with sizes that tell them apart: the size is tripled before it is stored, so the first
// three files get 300, 900 and 2700 bytes. The expected sizes and the sort order in the cases
// below depend on this.
TFileInfos Files(const QStringList& names) {
    TFileInfos files;
    qint64 size = 100;
    for (const QString& name : names) {
        auto file = std::make_shared<TFileInfo>();
        file->FileName = name;
        file->Size = size *= 3;
        files << file;
    }
    return files;
}

// The setup for a window that must stay offline. A case that makes the window quit ends the whole
// test program through qFatal, so it cannot go unnoticed.
TForm6Setup OfflineSetup() {
    return {QString(), [] { qFatal("the window quit"); }, QStringLiteral("example.test"),
            UnreachableVersionService};
}

} // namespace

// The cases share no members: each builds its own tree or window, so they can run singly and in
// any order.
class TestTreeAndList : public QObject {
    Q_OBJECT

private slots:
    void treeFromFolderListing_data();
    void treeFromFolderListing();
    void nodeMailboxName_data();
    void nodeMailboxName();
    void copyNodeTreeCarriesTheSubtree();
    void sizeText_data();
    void sizeText();
    void iconsOfTheirOwnPerEntry();
    void namesFromTheServerShownVisibly();
    void typesAndWholeNames_data();
    void typesAndWholeNames();
    void rememberedSort_data();
    void rememberedSort();
    void typeToFind();
    void focusedPaneStandsOut();
    void commandEnabling();
    void disabledCommandsDoNothing();
    void f2RenamesFoldersButNotTheRoot();
};

// A shape lists the children of the root in their order, with a node's own children in parentheses
// after it; the root itself is not written. "a(b) c" is therefore _SB/a, _SB/a/b and _SB/c.
void TestTreeAndList::treeFromFolderListing_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("shape");
    QTest::newRow("nesting") << QStringList{"_SB", "_SB/a", "_SB/a/b", "_SB/c"} << "a(b) c";
    // Only the deepest folder is listed; x has to be made on the way to y.
    QTest::newRow("missing parent") << QStringList{"_SB/x/y"} << "x(y)";
    // The name begins with the letters of the root but is not a path below it, so it becomes a
    // child with its whole name.
    QTest::newRow("prefix, not the root") << QStringList{"_SBarchive/y"} << "_SBarchive(y)";
    QTest::newRow("case kept apart") << QStringList{"_SB/a", "_SB/A"} << "a A";
    // A path that is already there leads to the existing node: b comes up twice and a three times,
    // yet each has one node.
    QTest::newRow("duplicates share nodes")
        << QStringList{"_SB/a/b", "_SB/a", "_SB/a/b", "_SB/a/c"} << "a(b c)";
    // "_sb" alone is taken for the root whatever its case, but as the start of a longer path the
    // case counts: "_Sb/q" gets a node _Sb of its own.
    QTest::newRow("root in any case adds nothing") << QStringList{"_sb", "_Sb/q"} << "_Sb(q)";
    QTest::newRow("server order kept") << QStringList{"_SB/z", "_SB/b", "_SB/m"} << "z b m";
}

void TestTreeAndList::treeFromFolderListing() {
    QFETCH(QStringList, folders);
    QFETCH(QString, shape);
    QTreeWidget widget;
    TFolderTree tree(&widget);
    // A folder from an earlier listing, which would show up in the shape as "old" if ClearFolders
    // left it behind.
    tree.AddFolders({QStringLiteral("_SB/old")});
    tree.ClearFolders();
    tree.AddFolders(folders);
    QCOMPARE(TreeShape(tree.RootNode()), shape);
    // Clearing and filling again must leave the root open, or the user would see a single closed
    // node, and must not add a second root.
    QVERIFY(tree.RootNode()->isExpanded());
    QCOMPARE(widget.topLevelItemCount(), 1);
}

void TestTreeAndList::nodeMailboxName_data() {
    QTest::addColumn<QString>("path"); // captions from the root, "|" between them
    QTest::addColumn<QString>("mailbox");
    QTest::newRow("root") << ""
                          << "_SB";
    QTest::newRow("child") << "a"
                           << "_SB/a";
    QTest::newRow("grandchild") << "a|b"
                                << "_SB/a/b";
    // Parent and child with the same caption must still be told apart, by the whole path and not
    // by the caption.
    QTest::newRow("same caption below itself") << "a|a"
                                               << "_SB/a/a";
    // The slash belongs to the caption of one node, so the mailbox name "_SB/a/b/c" has four parts
    // but only three nodes. FindFolder has to find the node all the same, which a search that
    // splits the name at each slash would miss.
    QTest::newRow("caption holding a slash") << "a/b|c"
                                             << "_SB/a/b/c";
}

void TestTreeAndList::nodeMailboxName() {
    QFETCH(QString, path);
    QFETCH(QString, mailbox);
    QTreeWidget widget;
    TFolderTree tree(&widget);
    QTreeWidgetItem* node = tree.RootNode();
    // Splitting an empty string gives one empty caption, which would add a nameless child instead
    // of staying at the root.
    if (!path.isEmpty()) {
        for (const QString& caption : path.split(u'|'))
            node = tree.AddFolderNode(node, caption);
    }
    QCOMPARE(tree.NodeMailboxName(node), mailbox);
    // The way back: the name made from a node has to lead to that same node.
    QCOMPARE(tree.FindFolder(mailbox), node);
}

// Covers both uses of CopyNodeTree. With true as its last argument the source is gone from its old
// place afterwards, which makes it a move; with false the source stays.
void TestTreeAndList::copyNodeTreeCarriesTheSubtree() {
    QTreeWidget widget;
    TFolderTree tree(&widget);
    tree.AddFolders({"_SB/a/b/c", "_SB/a/b/d", "_SB/e"});
    QTreeWidgetItem* b = tree.FindFolder(QStringLiteral("_SB/a/b"));
    // b leaves its place below a and comes last under the root with c and d. From here on the case
    // uses the returned node, not the old pointer.
    QTreeWidgetItem* copy = tree.CopyNodeTree(tree.RootNode(), b, true);
    QCOMPARE(TreeShape(tree.RootNode()), QStringLiteral("a e b(c d)"));
    // The mailbox name follows the new place: _SB/a/b has become _SB/b.
    QCOMPARE(tree.NodeMailboxName(copy), QStringLiteral("_SB/b"));
    // The copy must be open to renaming like any folder, while the root stays locked.
    QVERIFY(copy->flags() & Qt::ItemIsEditable);
    QVERIFY(!(tree.RootNode()->flags() & Qt::ItemIsEditable));
    // Checked in both directions: a child is within its ancestor, but the ancestor is not within
    // the child's subtree.
    QVERIFY(TFolderTree::IsWithin(copy->child(1), copy));
    QVERIFY(!TFolderTree::IsWithin(tree.RootNode(), copy));

    // With false the subtree appears twice, below e and still under the root.
    tree.CopyNodeTree(tree.FindFolder(QStringLiteral("_SB/e")), copy, false);
    QCOMPARE(TreeShape(tree.RootNode()), QStringLiteral("a e(b(c d)) b(c d)"));
}

// The short text divides by 1024 and keeps one decimal, so 1536 bytes are 1.5 KiB; below 1 KiB the
// plain count is shown. The exact text groups the digits as the locale does.
void TestTreeAndList::sizeText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("exact");
    // clang-format off
    QTest::newRow("en 12")     << "en_US" << qint64(12)                      << "12 bytes"  << "12 bytes";
    QTest::newRow("en 1536")   << "en_US" << qint64(1536)                    << "1.5 KiB"   << "1,536 bytes";
    QTest::newRow("en 200Mi")  << "en_US" << qint64(200) * 1024 * 1024       << "200.0 MiB" << "209,715,200 bytes";
    // The first factor is a qint64, so the product is computed in 64 bits; 5,368,709,120 does not
    // fit in an int.
    QTest::newRow("en 5Gi")    << "en_US" << qint64(5) * 1024 * 1024 * 1024  << "5.0 GiB"   << "5,368,709,120 bytes";
    // A size of -1 stands for unknown: the column stays empty and the exact text says why.
    QTest::newRow("en unknown") << "en_US" << qint64(-1)                     << ""          << "The message does not give the size.";
    // The locale changes the decimal sign and the grouping, but not the words.
    QTest::newRow("de 1536")   << "de_DE" << qint64(1536)                    << "1,5 KiB"   << "1.536 bytes";
    // clang-format on
}

void TestTreeAndList::sizeText() {
    QFETCH(QString, locale);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QFETCH(QString, exact);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    // Both texts are taken while the row's locale is set and compared only after the old one is
    // back. A failing QCOMPARE returns at once and would otherwise leave the default locale of the
    // whole process changed for the next rows.
    const QString shown = TFileList::SizeText(size);
    const QString tip = TFileList::ExactSizeText(size);
    QLocale::setDefault(before);
    QCOMPARE(shown, text);
    QCOMPARE(tip, exact);
}

// Each entry has an image of its own at its own index, even when two share an extension, as the
// two PDF files do.
void TestTreeAndList::iconsOfTheirOwnPerEntry() {
    TForm6 form(OfflineSetup());
    TFileList& list = form.FileList();
    // Names out of alphabetical order, with no sort chosen: a.pdf must stay second, with its 900
    // bytes.
    list.AddFiles(Files({"b.pdf", "a.pdf", "README", "x.TXT"}));
    QCOMPARE(list.Count(), 4);
    QCOMPARE(form.lstFiles->topLevelItem(1)->text(0), QStringLiteral("a.pdf"));
    QCOMPARE(form.lstFiles->topLevelItem(1)->text(1), TFileList::SizeText(900));
    QCOMPARE(list.SmallImages().size(), 4);
    QCOMPARE(list.LargeImages().size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(list.ImageIndex(i), i);
        // Measured in logical pixels, so the check also holds on a screen with a scale factor,
        // where the pixmap has more pixels.
        QCOMPARE(list.SmallImages().at(i).deviceIndependentSize().toSize(), QSize(16, 16));
        QCOMPARE(list.LargeImages().at(i).deviceIndependentSize().toSize(), QSize(32, 32));
        QVERIFY(!form.lstFiles->topLevelItem(i)->icon(0).isNull());
    }
    // Only the first entry is selected after a listing.
    QCOMPARE(list.SelectedFileInfos().size(), 1);
    QCOMPARE(list.SelectedFileInfos().first()->FileName, QStringLiteral("b.pdf"));

    // The images go with the entries; leftovers would shift the indexes of the next listing, where
    // entry i has to have image i.
    list.ClearFileList();
    QCOMPARE(list.Count(), 0);
    QVERIFY(list.SmallImages().isEmpty() && list.LargeImages().isEmpty());
    QVERIFY(list.SelectedFileInfos().isEmpty());
}

// File and folder names carrying escapes and a bidi override, as the list and the tree show them.
void TestTreeAndList::namesFromTheServerShownVisibly() {
    // The list shows the escaped name but keeps the real one in its file info, since the escaped
    // one would name a different file.
    TForm6 form(OfflineSetup());
    const QString name = QString::fromUtf8("a\x1b[2J\r\n\u202etxt.exe");
    const QString shown = QStringLiteral("a\\u001b[2J\\u000d\\u000a\\u202etxt.exe");
    form.FileList().AddFiles(Files({name}));
    QCOMPARE(form.lstFiles->topLevelItem(0)->text(0), shown);
    QCOMPARE(form.FileList().SelectedFileInfos().first()->FileName, name);
    QTreeWidgetItem* node = form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), name);
    // For the tree the text is checked as its delegate returns it, because displayText is what a
    // styled delegate paints.
    const auto* delegate = qobject_cast<QStyledItemDelegate*>(form.trvFolders->itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(delegate->displayText(node->text(0), QLocale()), shown);
}

void TestTreeAndList::commandEnabling() {
    TForm6 form(OfflineSetup());
    TMainCommands& c = form.Commands();
    // One digit per command in the given order, so a failed comparison shows which command is
    // wrong: "010" means that only the second is on.
    const auto enabled = [&](std::initializer_list<QAction*> commands) {
        QString states;
        for (QAction* command : commands)
            states += command->isEnabled() ? u'1' : u'0';
        return states;
    };
    const auto fileCommands = {c.actOpenFile, c.actDeleteFile, c.actDownloadFile};
    const auto folderCommands = {c.actDeleteFolder, c.actRenameFolder};
    const auto always = {c.actNewFolder, c.actUpload, c.actViewDetails, c.actViewIcons, c.actOptions};

    // With the root current and no files listed, nothing can be opened or deleted, and the root
    // can be neither deleted nor renamed.
    form.trvFolders->setCurrentItem(form.FolderTree().RootNode());
    QCOMPARE(enabled(fileCommands), QStringLiteral("000"));
    QCOMPARE(enabled(folderCommands), QStringLiteral("00"));
    QCOMPARE(enabled(always), QStringLiteral("11111"));

    form.FileList().AddFiles(Files({"one.txt", "two.txt"}));
    // The update is called by hand after the listing, which selects its first file and so switches
    // the file commands on. The selection changes further down are checked without such a call.
    form.ActionManager1Update();
    QCOMPARE(enabled(fileCommands), QStringLiteral("111"));
    form.lstFiles->clearSelection();
    QCOMPARE(enabled(fileCommands), QStringLiteral("000"));
    // A selection made in the icon view counts the same.
    form.actViewIconsExecute();
    // Adds row 1 without clearing first. That two.txt then comes first also shows that one.txt did
    // not stay selected after clearSelection.
    form.lstFilesIcons->selectionModel()->select(form.lstFilesIcons->model()->index(1, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(enabled(fileCommands), QStringLiteral("111"));
    QCOMPARE(form.FileList().SelectedFileInfos().first()->FileName, QStringLiteral("two.txt"));

    // Any folder below the root can be deleted and renamed; only the current node changed here.
    form.trvFolders->setCurrentItem(form.FolderTree().AddFolderPath(form.FolderTree().RootNode(), "_SB/a"));
    QCOMPARE(enabled(folderCommands), QStringLiteral("11"));
    QCOMPARE(enabled(always), QStringLiteral("11111"));
}

void TestTreeAndList::disabledCommandsDoNothing() {
    TForm6 form(OfflineSetup());
    form.show();
    form.trvFolders->setCurrentItem(form.FolderTree().RootNode());
    // No answer is prepared, so a question asked by any of the three attempts would appear in the
    // driver's lists.
    TModalDriver driver;
    // Nothing selected: neither the command nor the Delete key asks anything.
    form.Commands().actDeleteFile->trigger();
    form.lstFiles->setFocus();
    QTest::keyClick(form.lstFiles, Qt::Key_Delete);
    form.Commands().actDeleteFolder->trigger();
    // Unexpected comes first because it names a dialog nobody had prepared for.
    QCOMPARE(driver.Unexpected(), QStringList());
    QCOMPARE(driver.Seen(), QStringList());
}

void TestTreeAndList::f2RenamesFoldersButNotTheRoot() {
    TForm6 form(OfflineSetup());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TFolderTree& tree = form.FolderTree();
    QTreeWidgetItem* folder = tree.AddFolderPath(tree.RootNode(), QStringLiteral("_SB/a"));
    // Looks the editor up afresh each time, since the view creates the line edit when editing
    // starts and removes it afterwards. A pointer kept from before could dangle.
    const auto editing = [&] {
        QLineEdit* editor = form.trvFolders->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    };

    form.trvFolders->setCurrentItem(tree.RootNode());
    form.trvFolders->setFocus();
    QTest::keyClick(form.trvFolders, Qt::Key_F2);
    QVERIFY(!editing());
    // Asks the view directly, without the key: the root must be refused because the item itself is
    // not editable, not merely because F2 is ignored.
    form.trvFolders->editItem(tree.RootNode(), 0);
    QVERIFY(!editing());

    // Same key and same pane; only the current node differs from the refused attempt above.
    form.trvFolders->setCurrentItem(folder);
    QTest::keyClick(form.trvFolders, Qt::Key_F2);
    QVERIFY(editing());
    // Esc changes nothing and calls nothing (there is no engine to call).
    QTest::keyClick(form.trvFolders->findChild<QLineEdit*>(), Qt::Key_Escape);
    // The view may let go of its editor only when events are processed, so the check is repeated
    // for a while.
    QTRY_VERIFY(!editing());
    QCOMPARE(folder->text(0), QStringLiteral("a"));
}

void TestTreeAndList::typesAndWholeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type"); // empty: any name the desktop gives, but not the fallback

    // clang-format off
    QTest::newRow("known type")         << QStringLiteral("report.pdf")      << QString();
    // The fallback is the extension in capitals followed by "file".
    QTest::newRow("unknown extension")  << QStringLiteral("data.qqzx")       << QStringLiteral("QQZX file");
    QTest::newRow("no extension")       << QStringLiteral("README")          << QStringLiteral("File");
    QTest::newRow("control characters") << QStringLiteral("x.a\x1b[2J")      << QStringLiteral("A\\u001b[2J file");
    // clang-format on
}

// A Type column from the extension, and the whole name in the tooltip wherever the middle of a
// long name is left out.
void TestTreeAndList::typesAndWholeNames() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    TForm6 form(OfflineSetup());
    // With 200 letters in front the name is too long for a usual column; the extension still has
    // to be read from its end.
    const QString longName = QString(200, QLatin1Char('n')) + name;
    form.FileList().AddFiles(Files({longName}));
    QCOMPARE(form.lstFiles->headerItem()->text(2), QStringLiteral("Type"));
    QCOMPARE(form.lstFiles->textElideMode(), Qt::ElideMiddle);
    const QTreeWidgetItem* entry = form.lstFiles->topLevelItem(0);
    // Compared with the shown text and not with the raw name, so control characters are escaped in
    // the tooltip too.
    QCOMPARE(entry->toolTip(0), entry->text(0));
    if (type.isEmpty()) {
        // The desktop words its description in its own way and language, so the row only asks for
        // some text other than the "... file" fallback.
        QVERIFY(!entry->text(2).isEmpty());
        QVERIFY(!entry->text(2).endsWith(QStringLiteral(" file")));
    } else {
        QCOMPARE(entry->text(2), type);
    }
}

// A state is a column and a direction, two words. A row whose kept text is empty is one that
// RestoreSortState must reject as a whole, leaving the files in the order they came.
void TestTreeAndList::rememberedSort_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("kept"); // what the list says it is sorted by afterwards
    QTest::addColumn<QStringList>("names");

    const QStringList server = {"b.pdf", "a.txt", "c.jpg"}; // sizes 300, 900, 2700
    // clang-format off
    QTest::newRow("size descending") << QStringLiteral("size descending") << QStringLiteral("size descending")
                                     << QStringList{"c.jpg", "a.txt", "b.pdf"};
    QTest::newRow("name ascending")  << QStringLiteral("name ascending")  << QStringLiteral("name ascending")
                                     << QStringList{"a.txt", "b.pdf", "c.jpg"};
    // The order depends on how the desktop names the types, so no names are given and only the
    // kept state is compared.
    QTest::newRow("type descending") << QStringLiteral("type descending") << QStringLiteral("type descending")
                                     << QStringList();
    QTest::newRow("server order")    << QString()                         << QString() << server;
    QTest::newRow("unknown column")  << QStringLiteral("colour ascending") << QString() << server;
    QTest::newRow("unknown order")   << QStringLiteral("size upwards")    << QString() << server;
    QTest::newRow("one word")        << QStringLiteral("size")            << QString() << server;
    // clang-format on
}

// The sort the user left is the one the next window shows; a damaged setting keeps the server's order.
void TestTreeAndList::rememberedSort() {
    QFETCH(QString, state);
    QFETCH(QString, kept);
    QFETCH(QStringList, names);
    TForm6 form(OfflineSetup());
    TFileList& list = form.FileList();
    // A new list reports no sort; otherwise the rows that expect an empty state would prove
    // nothing about the rejected setting.
    QCOMPARE(list.SortState(), QString());
    // Restored before there are files, as in a new window: the sort must also take hold of entries
    // added later.
    list.RestoreSortState(state);
    list.AddFiles(Files({"b.pdf", "a.txt", "c.jpg"}));
    QCOMPARE(list.SortState(), kept);
    if (names.isEmpty())
        return;
    QStringList shown;
    // Read from the widget from top to bottom, which is the order the user sees, not the order of
    // adding.
    for (int i = 0; i < form.lstFiles->topLevelItemCount(); ++i)
        shown << form.lstFiles->topLevelItem(i)->text(0);
    QCOMPARE(shown, names);
}

void TestTreeAndList::typeToFind() {
    TForm6 form(OfflineSetup());
    form.FileList().AddFiles(Files({"alpha.txt", "beta.txt", "report.pdf", "readme.md"}));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.lstFiles->setFocus();
    // The letters must add up to one search: "re" still fits report.pdf, "rea" only readme.md. If
    // each letter started afresh, the final "a" would lead to alpha.txt.
    QTest::keyClicks(form.lstFiles, QStringLiteral("rea"));
    QCOMPARE(form.lstFiles->currentItem()->text(0), QStringLiteral("readme.md"));
}

// The pane the keys go to shows its selection in the desktop's highlight, the others muted.
void TestTreeAndList::focusedPaneStandsOut() {
    TForm6 form(OfflineSetup());
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QColor standard = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor muted =
        TFocusedPane::Muted(QApplication::palette()).color(QPalette::Active, QPalette::Highlight);
    // If both colours were equal, the comparisons below could not tell a focused pane from a muted
    // one.
    QVERIFY(standard != muted);
    // Reads the Active group for both panes: Qt picks the group by the window, not by the focus,
    // so an unfocused pane in the active window is painted with Active colours as well.
    const auto highlight = [](QWidget* pane) {
        return pane->palette().color(QPalette::Active, QPalette::Highlight);
    };
    // The list first and the tree second, so each pane is seen both gaining the highlight and
    // going without it.
    for (QWidget* focused : {static_cast<QWidget*>(form.lstFiles), static_cast<QWidget*>(form.trvFolders)}) {
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(highlight(form.lstFiles), focused == form.lstFiles ? standard : muted);
        QCOMPARE(highlight(form.trvFolders), focused == form.trvFolders ? standard : muted);
    }
}

QTEST_MAIN(TestTreeAndList)
#include "tst_treeandlist.moc"
