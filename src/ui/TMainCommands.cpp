/*
 * Creates one QAction for each command and builds the menu bar, the tool bar and the popup menus
 * from these. Where a menu or button needs its own caption, Entry makes a second action tied to
 * the command: state flows from the command to the entry, and a click flows back as a trigger of
 * the command. A handler connected to the command therefore serves all the places that show it.
 * The constructor must create the commands before it calls the builders, which read their
 * pointers.
 */
#include "ui/TMainCommands.h"

#include "ui/FormStyle.h"
#include "ui/TImageLists.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {
// Marks a command without an image; it lies outside the values of TActionImage, so Command must
// test for it before it looks an image up.
constexpr int NoImage = -1;
constexpr int MenuBarHeight = 24;
constexpr int ToolBarHeight = 27;
} // namespace

TMainCommands::TMainCommands(QMainWindow* window) : QObject(window) {
    // These pointers have no initial value in the class, so each has to be set before Commands or
    // a builder reads it.
    actOpenFile = Command("actOpenFile", tr("Open"), QStringLiteral("File"), TImageLists::DiscPlay);
    actDownloadFile =
        Command("actDownloadFile", tr("Download"), QStringLiteral("File"), TImageLists::DiscArrowDown);
    actDownloadFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    actUpload = Command("actUpload", tr("Upload"), QStringLiteral("File"), TImageLists::DiscArrowUp);
    actUpload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    actDeleteFile =
        Command("actDeleteFile", tr("Delete File"), QStringLiteral("File"), TImageLists::RedCross);
    Action1 = Command("Action1", tr("Exit"), QString(), NoImage);
    Action1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actNewFolder =
        Command("actNewFolder", tr("New Folder"), QStringLiteral("Folder"), TImageLists::StackedFolders);
    actRenameFolder =
        Command("actRenameFolder", tr("Rename Folder"), QStringLiteral("Folder"), TImageLists::FolderCursor);
    actDeleteFolder =
        Command("actDeleteFolder", tr("Delete Folder"), QStringLiteral("Folder"), TImageLists::FolderCross);
    actViewDetails = Command("actViewDetails", tr("Details"), QStringLiteral("View"), NoImage);
    actViewIcons = Command("actViewIcons", tr("Icons"), QStringLiteral("View"), NoImage);
    // One of the two views is always shown, and the View menu marks which.
    auto* views = new QActionGroup(this);
    // Checking one view unchecks the other, and the checked one cannot be unchecked by choosing it
    // again.
    views->setExclusive(true);
    for (QAction* view : {actViewDetails, actViewIcons}) {
        view->setCheckable(true);
        views->addAction(view);
    }
    // Set before the menus are built, because Entry copies the tick at the moment it is made.
    actViewDetails->setChecked(true);
    actRefresh = Command("actRefresh", tr("Refresh"), QStringLiteral("View"), NoImage);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actOptions = Command("actOptions", tr("Options"), QStringLiteral("View"), NoImage);
    actHelp = Command("actHelp", tr("Stowbox Help"), QStringLiteral("Help"), NoImage);
    actCheckForUpdates =
        Command("actCheckForUpdates", tr("Check for Updates"), QStringLiteral("Help"), NoImage);
    actAbout = Command("actAbout", tr("About Stowbox"), QStringLiteral("Help"), NoImage);

    // The short-cuts work wherever the focus is in the window.
    window->addActions(Commands());
    BuildMenuBar(window);
    BuildToolBar(window);
    BuildPopups(window);
}

// A command added to the constructor belongs in this list too, since the window is given its
// actions from here.
QList<QAction*> TMainCommands::Commands() const {
    return {actOpenFile,  actDownloadFile, actUpload,       actDeleteFile,      Action1,
            actNewFolder, actRenameFolder, actDeleteFolder, actViewDetails,     actViewIcons,
            actRefresh,   actOptions,      actHelp,         actCheckForUpdates, actAbout};
}

// The two views, Help and About are left out, so they stay usable while the engine works.
QList<QAction*> TMainCommands::EngineCommands() const {
    // Exit too: closing the window would destroy the engine in the middle of its operation.
    return {actOpenFile,     actDownloadFile, actUpload,  actDeleteFile,      actNewFolder, actRenameFolder,
            actDeleteFolder, actRefresh,      actOptions, actCheckForUpdates, Action1};
}

// The action belongs to this object. Its category and image number are kept as properties, so they
// can be read back from the action later; the number is stored even when it is NoImage.
QAction* TMainCommands::Command(const char* name, const QString& caption, const QString& category,
                                int image) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setProperty("Category", category);
    action->setProperty("ImageIndex", image);
    if (image != NoImage)
        action->setIcon(TImageLists::Action(image));
    return action;
}

// Copies the command's state into a new action with its own caption. Later only the enabled state,
// the icon and the tick follow; a caption or short-cut changed on the command afterwards does not
// reach the entry.
QAction* TMainCommands::Entry(QAction* command, const QString& caption, bool withShortcut,
                              const QKeySequence& shownKey) {
    auto* entry = new QAction(command->icon(), caption, this);
    // The menu entry and the tool bar entry of one command get the same name, such as
    // actOpenFileEntry, so a search by name can find two.
    entry->setObjectName(command->objectName() + QStringLiteral("Entry"));
    entry->setEnabled(command->isEnabled());
    entry->setCheckable(command->isCheckable());
    entry->setChecked(command->isChecked());
    if (withShortcut) {
        // Shown beside the menu entry; the command's own short-cut (or the widget that takes the
        // key) does the work in the window.
        entry->setShortcut(shownKey.isEmpty() ? command->shortcut() : shownKey);
        // With a window-wide context the entry and the command would both claim the key, and Qt
        // treats such a short-cut as ambiguous and triggers neither.
        entry->setShortcutContext(Qt::WidgetShortcut);
    }
    // This also unticks the entry of the view that the group has just unchecked. Setting the tick
    // here does not emit triggered, so the two connections cannot call each other in a circle.
    connect(command, &QAction::changed, entry, [command, entry] {
        entry->setEnabled(command->isEnabled());
        entry->setIcon(command->icon());
        entry->setChecked(command->isChecked());
    });
    // Qt has already flipped a checkable entry's own tick when this runs. If that view was the one
    // shown, the command's tick does not change and no changed signal comes to restore the entry.
    connect(entry, &QAction::triggered, command, [command, entry] {
        command->trigger();
        // A checked view stays checked when chosen again.
        entry->setChecked(command->isChecked());
    });
    return entry;
}

void TMainCommands::BuildMenuBar(QMainWindow* window) {
    ActionMainMenuBar1 = window->menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setFont(FormFont());
    ActionMainMenuBar1->setFixedHeight(MenuBarHeight);

    // The letters after & must differ within one menu: Download uses w here because Delete File
    // has D.
    QMenu* file = ActionMainMenuBar1->addMenu(tr("&File"));
    file->addAction(Entry(actOpenFile, tr("&Open"), true));
    file->addAction(Entry(actDownloadFile, tr("Do&wnload"), true));
    file->addAction(Entry(actUpload, tr("&Upload"), true));
    file->addAction(Entry(actDeleteFile, tr("&Delete File"), true, QKeySequence(Qt::Key_Delete)));
    file->addSeparator();
    file->addAction(Entry(Action1, tr("&Exit"), true));

    QMenu* folder = ActionMainMenuBar1->addMenu(tr("F&older"));
    folder->addAction(Entry(actNewFolder, tr("&New Folder"), true));
    // The command has no short-cut of its own; F2 is given here only to be shown.
    folder->addAction(Entry(actRenameFolder, tr("&Rename Folder"), true, QKeySequence(Qt::Key_F2)));
    folder->addAction(Entry(actDeleteFolder, tr("&Delete Folder"), true));

    QMenu* view = ActionMainMenuBar1->addMenu(tr("&View"));
    view->addAction(Entry(actViewDetails, tr("&Details"), true));
    view->addAction(Entry(actViewIcons, tr("&Icons"), true));
    view->addSeparator();
    view->addAction(Entry(actRefresh, tr("&Refresh"), true));
    view->addSeparator();
    view->addAction(Entry(actOptions, tr("&Options"), true));

    QMenu* help = ActionMainMenuBar1->addMenu(tr("&Help"));
    help->addAction(Entry(actHelp, tr("&Stowbox Help"), true));
    help->addSeparator();
    help->addAction(Entry(actCheckForUpdates, tr("&Check for Updates"), true));
    help->addSeparator();
    // About is shown with the command's own caption, so the command itself goes into the menu and
    // no entry is needed.
    help->addAction(actAbout);
    for (QMenu* menu : {file, folder, view, help})
        menu->setFont(FormFont());
}

void TMainCommands::BuildToolBar(QMainWindow* window) {
    ActionToolBar1 = window->addToolBar(tr("Commands"));
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setFont(FormFont());
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    // The window's context menu offers this action to hide the bar; disabled, it leaves the bar
    // where it is.
    ActionToolBar1->toggleViewAction()->setEnabled(false);
    ActionToolBar1->setFixedHeight(ToolBarHeight);
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { border: none; border-top: 1px solid palette(mid); "
                       "spacing: 2px; padding: 0px 2px; }"));
    // The buttons' entries carry no short-cut. Their letters are chosen for the bar as a whole, so
    // the two Delete buttons use e and l while Download keeps D.
    ActionToolBar1->addAction(Entry(actOpenFile, tr("&Open"), false));
    ActionToolBar1->addAction(Entry(actDownloadFile, tr("&Download"), false));
    // Upload is the command itself, so its button has no accelerator letter.
    ActionToolBar1->addAction(actUpload);
    ActionToolBar1->addAction(Entry(actDeleteFile, tr("D&elete File"), false));
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(Entry(actNewFolder, tr("&New Folder"), false));
    ActionToolBar1->addAction(Entry(actDeleteFolder, tr("De&lete Folder"), false));
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(Entry(actRefresh, tr("&Refresh"), false));
}

// The popups hold the commands directly, so enabled state and ticks need no copying. The window is
// the parent and destroys the menus.
void TMainCommands::BuildPopups(QMainWindow* window) {
    ppmFiles = new QMenu(window);
    ppmFiles->setObjectName(QStringLiteral("ppmFiles"));
    QMenu* view = ppmFiles->addMenu(tr("View"));
    view->addAction(actViewDetails);
    view->addAction(actViewIcons);
    ppmFiles->addAction(actOpenFile);
    ppmFiles->addAction(actDownloadFile);
    ppmFiles->addAction(actDeleteFile);

    ppmFolders = new QMenu(window);
    ppmFolders->setObjectName(QStringLiteral("ppmFolders"));
    ppmFolders->addAction(actNewFolder);
    ppmFolders->addAction(actRenameFolder);
    ppmFolders->addAction(actDeleteFolder);
    // The View submenu is a menu of its own and is given the font separately.
    for (QMenu* menu : {ppmFiles, view, ppmFolders})
        menu->setFont(FormFont());
}
