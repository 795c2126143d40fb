#pragma once

#include "storage/TFileInfo.h"
#include "storage/TMessageLimit.h"
#include "ui/TPrivateTempDir.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QUrl;
class QListView;
class QStackedWidget;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class ECancelTooLate;
class QTreeWidgetItem;
class TConfig;
class TEngineBusy;
class TEngineGateway;
class TFileList;
class TFolderTree;
class TGmailStorageImpl;
class THelpHook;
class TInboxNotice;
class TTransferNotice;
class TMainCommands;
class TOAuthTokens;
struct TOAuthGrant;
class TProgressDisplay;
class TfwkAboutBox;

// What the window takes from outside; tests replace what they need to observe.
struct TForm6Setup {
    QString ConfigFile;            // empty: the user's own settings store
    std::function<void()> Quit;    // ends the program and does not return; empty: exit with code 0
    QString MailDomain;            // completes a user name without "@"; empty: the build's default
    QString VersionServiceAddress; // the version service's endpoint; empty: the build's
};

// The main window: folder tree on the left, the selected folder's files on the right. It owns
// the settings and the engine and is the engine's only caller; the tree, the file list, the
// commands and the progress display are classes of their own.
class TForm6 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm6(TForm6Setup setup = {});
    ~TForm6() override;

    // Start-up: help, update check, settings, caption, engine, login, callbacks, tree, root files.
    void FormCreate();
    // Returns only after a successful login; a cancelled login dialog ends the program.
    void RunLogin();
    // Hands the settings, read now, and the login's credentials to the engine.
    void ApplySettings(bool ensureRoot);
    [[noreturn]] void QuitProgram();
    void ShowWaitWindow();
    void CloseWaitWindow();
    void InstallHelpHook();
    // Start-up's question to the version service; whatever goes wrong there is dropped.
    void StartupUpdateCheck();
    // Asks whether to open the product page; on Yes opens it and ends the program.
    void OfferDownload();

    // Rebuilds the folders below the root; the selected folder stays selected where it still is.
    void RefreshFolderTree();
    void ShowFolderFiles(QTreeWidgetItem* node);
    // Stores local files in the selected folder and lists it again.
    void UploadToSelectedFolder(const QStringList& paths);
    // The same into the folder of node, which is then selected and listed.
    void UploadToFolderNode(QTreeWidgetItem* node, const QStringList& paths);
    // A confirmed in-place edit of a folder's caption: renames the folder on the server.
    void trvFoldersEdited(QTreeWidgetItem* node, const QString& caption);
    // Something dragged inside the window dropped on the tree at a point in its viewport: stored
    // files (source: a file view) move to the folder there, a folder (source: the tree) moves below it.
    void trvFoldersDragDrop(QObject* source, const QPoint& at);
    // Local files dropped from the desktop, in the order given: uploaded into the folder of the
    // node they were dropped on, else into the selected folder.
    void WMDropFiles(const QStringList& paths, QTreeWidgetItem* node = nullptr);

    // Commands; each runs through RunCommand, which shows what it raises.
    void actOptionsExecute();
    // The uploads' message size limit as the engine finds it; asks the SMTP server once.
    // The uploads' message size limit, readable and in bytes; empty while unknown.
    std::pair<QString, QString> MessageLimitText();
    void actHelpExecute();
    // Exit, by its form-design name.
    void Action1Execute() { close(); }
    void actAboutExecute();
    void actCheckForUpdatesExecute();
    void actOpenFileExecute();
    void actDownloadFileExecute();
    // Asks where to save one stored file and downloads it there.
    void DownloadOneFile(const TFileInfo& file);
    // Runs a download; a file of format 1 met under ContainerFormat 2 is read only once the user
    // allows it, and the answer is kept.
    // names: what is downloaded, for the notice when it ends in the background.
    void RunDownload(const QStringList& names,
                     const std::function<void(TGmailStorageImpl& engine)>& download);
    // The notice setting from the settings; on when they cannot say.
    void ApplyNotifySetting();
    void actUploadExecute();
    void actDeleteFileExecute();
    void actNewFolderExecute();
    void actRenameFolderExecute();
    void actDeleteFolderExecute();
    void actViewDetailsExecute();
    void actViewIconsExecute();
    // The Refresh command (tool bar, View menu, F5) by its form-design name.
    void Button1Click() { RefreshFolderTree(); }
    // Enables the commands for the current selection; none that start an engine operation
    // while one runs.
    void ActionManager1Update();

    // Hands a downloaded copy to the desktop's program for its type and says whether there was
    // one; QDesktopServices unless a test puts its own here.
    void SetOpenWithDesktop(std::function<bool(const QUrl& file)> open) {
        FOpenWithDesktop = std::move(open);
    }

    TConfig* Config() const { return FConfig.get(); }
    // The engine behind the gateway, for tests that look past the window.
    TGmailStorageImpl* Storage() const;
    TEngineGateway& Engine() const { return *FEngine; }
    TMainCommands& Commands() const { return *FCommands; }
    TFolderTree& FolderTree() const { return *FFolderTree; }
    TFileList& FileList() const { return *FFileList; }
    TProgressDisplay& Progress() const { return *FProgress; }
    TEngineBusy& Busy() const;
    // Uploads waiting in Inbox, in the status bar; null before the engine exists.
    TInboxNotice* InboxNotice() const { return FInboxNotice; }
    TTransferNotice& TransferNotice() const { return *FTransferNotice; }
    THelpHook* HelpHook() const { return FHelpHook.get(); }
    bool LoggingIn() const { return FLoggingIn; }
    QString LoginUser() const { return FLoginUser; }
    QString StatusText() const;
    static constexpr char NotConnectedText[] = QT_TR_NOOP("Not connected");

    QWidget* pnlLeft;
    QSplitter* Splitter1;
    QWidget* pnlClient;
    QTreeWidget* trvFolders;
    QStackedWidget* lstFilesViews;
    QTreeWidget* lstFiles;    // details
    QListView* lstFilesIcons; // large icons, same entries and selection
    QStatusBar* StatusBar1;
    TfwkAboutBox* fwkAboutBox1;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    // Runs a command through RunCommand; a connection failure shows in the status bar.
    void Run(const std::function<void()>& command);
    void SetUpAboutBox();
    // Stores every file again in format 2 under the pass phrase now in use; oldPassphrase: the
    // one they were stored with.
    void ReencryptStoredFiles(const QByteArray& oldPassphrase);
    // After a cancel that came too late: where the files are, and whether to delete them.
    void OfferToDeleteLateFiles(QTreeWidgetItem* node, const ECancelTooLate& late, const TFileInfos& before);
    void BindCommands();
    void Bind(QAction* command, void (TForm6::*handler)());
    static QString OwnVersion();
    void FinishLogin(class TfrmLogin& frmLogin);
    // The login's way in: the account's OAuth tokens (with a browser sign-in's grant) when it
    // signs in with OAuth, else the password.
    void UseSignIn(const std::optional<TOAuthGrant>& grant);
    void TellSharedPassphraseOnce();
    void BusyChanged(bool busy);
    // The window's place, split and folder as the user left them; a failure loses only them.
    void RestoreWindowState();
    void SaveWindowState();
    void SelectLastFolder();
    void trvFoldersChange(QTreeWidgetItem* node);
    QTreeWidgetItem* SelectedFolderNode() const;
    // Selects node and lists its files, also when a change under a signal blocker made it current.
    void SelectAndList(QTreeWidgetItem* node);
    bool IsOwnDragSource(const QObject* source) const;
    bool TakeDesktopDrag(QDropEvent* event) const;

    TForm6Setup FSetup;
    QString FMailDomain;
    std::unique_ptr<TConfig> FConfig;
    std::optional<TMessageLimit> FMessageLimit; // once asked for; none: not yet
    std::unique_ptr<THelpHook> FHelpHook;
    TEngineGateway* FEngine;
    TMainCommands* FCommands;
    std::unique_ptr<TFolderTree> FFolderTree;
    std::unique_ptr<TFileList> FFileList;
    std::unique_ptr<TProgressDisplay> FProgress;
    QLabel* FStatusLabel;
    QString FConnectedText;
    TInboxNotice* FInboxNotice = nullptr;
    TTransferNotice* FTransferNotice;
    QString FLoginUser;
    QString FLoginPassword;
    std::unique_ptr<TOAuthTokens> FTokens; // the OAuth account's, while it is logged in
    bool FLoggingIn = false;
    bool FSharedPassphraseTold = false;
    bool FCloseWhenIdle = false;
    QPointer<QWidget> FFocusBeforeBusy;
    TPrivateTempDir FOpenCopies;
    std::function<bool(const QUrl& file)> FOpenWithDesktop;
};
