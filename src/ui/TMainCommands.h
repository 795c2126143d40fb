#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

// The window's command list and the menu bar, tool bar and popup menus built from it. Menu and
// tool bar entries that carry their own caption (with their own accelerator) follow their
// command's state and run it; the popups show the commands themselves.
class TMainCommands : public QObject {
    Q_OBJECT

public:
    explicit TMainCommands(QMainWindow* window);

    QAction* actOpenFile;
    QAction* actDownloadFile;
    QAction* actUpload;
    QAction* actDeleteFile;
    QAction* Action1; // Exit
    QAction* actNewFolder;
    QAction* actRenameFolder;
    QAction* actDeleteFolder;
    QAction* actViewDetails;
    QAction* actViewIcons;
    QAction* actRefresh; // F5: reads the folders again
    QAction* actOptions;
    QAction* actHelp;
    QAction* actCheckForUpdates;
    QAction* actAbout;

    QMenuBar* ActionMainMenuBar1;
    QToolBar* ActionToolBar1;
    QMenu* ppmFiles;
    QMenu* ppmFolders;

    QList<QAction*> Commands() const;
    // The commands that start an engine operation (or replace its settings): off while one runs.
    QList<QAction*> EngineCommands() const;

private:
    QAction* Command(const char* name, const QString& caption, const QString& category, int image);
    // shownKey: a key the entry shows that a widget of the window handles (Del, F2), not the command.
    QAction* Entry(QAction* command, const QString& caption, bool withShortcut,
                   const QKeySequence& shownKey = {});
    void BuildMenuBar(QMainWindow* window);
    void BuildToolBar(QMainWindow* window);
    void BuildPopups(QMainWindow* window);
};
