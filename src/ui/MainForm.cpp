/*
 * Builds the main window, with a folder tree beside a file list, and drives start-up, login,
 * settings and commands. Menu and key commands pass through Bind, which checks the enabling rules,
 * and then through Run, which reports errors and keeps the status text right; the work itself goes
 * to the engine through FEngine. While the engine is busy, BusyChanged disables the panes and
 * commands, and a close is put off until it is idle. FormCreate has to run after the constructor:
 * it makes the settings, starts the engine and logs in before the folders are listed. FLoginUser,
 * FLoginPassword and FTokens carry the current login between RunLogin, UseSignIn and
 * ApplySettings.
 */
#include "ui/MainForm.h"

#include "BuildSettings.h"
#include "base/EStowboxError.h"
#include "oauth/TOAuthTokens.h"
#include "settings/EConfigError.h"
#include "settings/EngineSettings.h"
#include "settings/SharedPassphraseNotice.h"
#include "settings/TKeychainSecrets.h"
#include "settings/UConfig.h"
#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"
#include "ui/ErrorText.h"
#include "ui/FileVersion.h"
#include "ui/FormStyle.h"
#include "ui/MessageBoxes.h"
#include "ui/RunCommand.h"
#include "ui/TEngineGateway.h"
#include "ui/TFileList.h"
#include "ui/TFocusedPane.h"
#include "ui/TFolderCaptionDelegate.h"
#include "ui/TFolderTree.h"
#include "ui/THelpHook.h"
#include "ui/TImageLists.h"
#include "ui/TInboxNotice.h"
#include "ui/TMainCommands.h"
#include "ui/TProgressDisplay.h"
#include "ui/TSmallDragView.h"
#include "ui/TTransferNotice.h"
#include "ui/UfrmConfig.h"
#include "ui/UfrmLogin.h"
#include "ui/UfrmProgressWait.h"
#include "ui/UfwkAboutBox.h"
#include "update/UpdateCheck.h"
#include "update/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int MainHelpContext = 40;
constexpr int StatusBarHeight = 19;
constexpr int LeftPanelWidth = 185;
const QSize MinimumWindowSize(420, 280);

// Used while a login error is being reported, so it must not throw itself: missing settings and a
// failed read both give an empty name.
QString ImapServerOf(const TConfig* config) {
    try {
        return config ? config->ImapServer() : QString();
    } catch (const std::exception&) {
        return QString();
    }
}

// A refused login keeps its familiar text; anything else says what really failed. A refused
// OAuth sign-in says so and how to sign in again.
QString LoginFailureText(const std::exception& error, bool oauth, const QString& server) {
    // The error kind is the same for both ways of signing in, so the caller's flag chooses between
    // the browser hint and the password text.
    if (ErrorKindOf(error) == TErrorKind::ekLoginRefused) {
        if (oauth)
            return QString::fromUtf8(error.what()) +
                   QCoreApplication::translate("TForm6",
                                               "\nPress \"Sign in with the browser\" in the login dialog.");
        return LoginRefusedText(server);
    }
    return ErrorText(error);
}

QWidget* Panel(const char* name, QWidget* content) {
    auto* panel = new QWidget;
    panel->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return panel;
}

} // namespace

// FMailDomain is taken from FSetup and not from the moved-from parameter, so FSetup has to be
// declared before it. In the body, BuildLayout comes before the tree and list helpers, which take
// its widgets, and ActionManager1Update comes last because it uses the engine, the commands and
// both helpers.
TForm6::TForm6(TForm6Setup setup)
    : FSetup(std::move(setup)),
      FMailDomain(FSetup.MailDomain.isEmpty() ? QString::fromUtf8(BuildSettings::DefaultMailDomain)
                                              : FSetup.MailDomain) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Ferrowick Stowbox"));
    setFont(FormFont());
    SetHelpContext(this, MainHelpContext);
    FEngine = new TEngineGateway(this);
    FCommands = new TMainCommands(this);
    BuildLayout();
    FFolderTree = std::make_unique<TFolderTree>(trvFolders);
    FFileList = std::make_unique<TFileList>(lstFilesViews, lstFiles, lstFilesIcons);
    FProgress = std::make_unique<TProgressDisplay>(this);
    FTransferNotice = new TTransferNotice(this);
    SetUpAboutBox();
    BindCommands();
    connect(&FEngine->Busy(), &TEngineBusy::BusyChanged, this, &TForm6::BusyChanged);
    resize(661, 410);
    setMinimumSize(MinimumWindowSize);
    ActionManager1Update();
}

TForm6::~TForm6() {
    // FormDestroy: the help hook and its viewer go first, then the settings.
    FHelpHook.reset();
    FProgress.reset();
    CloseWaitWindow();
    FConfig.reset();
}

void TForm6::BuildLayout() {
    trvFolders = new TSmallDragView<QTreeWidget>;
    trvFolders->setObjectName(QStringLiteral("trvFolders"));
    lstFiles = new TSmallDragView<QTreeWidget>;
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFilesIcons = new TSmallDragView<QListView>;
    lstFilesIcons->setObjectName(QStringLiteral("lstFilesIcons"));
    lstFilesViews = new QStackedWidget;
    lstFilesViews->setObjectName(QStringLiteral("lstFilesViews"));
    // The two file views are pages of one stack, so one is seen at a time; the first page added is
    // the one shown at the start.
    lstFilesViews->addWidget(lstFiles);
    lstFilesViews->addWidget(lstFilesIcons);
    pnlLeft = Panel("pnlLeft", trvFolders);
    pnlClient = Panel("pnlClient", lstFilesViews);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(3);
    Splitter1->addWidget(pnlLeft);
    Splitter1->addWidget(pnlClient);
    // When the window is resized, the file side takes the change and the folder side keeps its
    // width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The sizes add up to the 661 pixels the constructor gives the window: 185 for the folders and
    // 476 for the files.
    Splitter1->setSizes({LeftPanelWidth, 661 - LeftPanelWidth});
    setCentralWidget(Splitter1);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(StatusBarHeight);
    StatusBar1->setSizeGripEnabled(true);
    FStatusLabel = new QLabel;
    FStatusLabel->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addWidget(FStatusLabel, 1);

    trvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    lstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lstFilesIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    new TFocusedPane({trvFolders, lstFiles, lstFilesIcons}, this);
}

void TForm6::SetUpAboutBox() {
    fwkAboutBox1 = new TfwkAboutBox(this);
    fwkAboutBox1->setObjectName(QStringLiteral("fwkAboutBox1"));
    fwkAboutBox1->SetProductName(QStringLiteral("Ferrowick Stowbox"));
    fwkAboutBox1->SetAutoVersion(true);
    fwkAboutBox1->SetGeneralMessageCentered(false);
    fwkAboutBox1->SetCopyright(tr("Copyright \u00a9 2024 Ferrowick. All rights reserved."));
    fwkAboutBox1->SetGeneralMessage({
        QStringLiteral("Blowfish by Bruce Schneier (schneier.com)"),
        QStringLiteral("IMAP4 by Mark Crispin (rfc-editor.org)"),
        QStringLiteral("MIME by Nathaniel Borenstein (rfc-editor.org)"),
        QString(),
        tr("Gmail is a trademark of Google LLC."),
    });
    fwkAboutBox1->SetLogoImage(TImageLists::Logo());
}

// Connects a command to its handler. The handler is called inside Run, so an exception it throws
// is reported there and does not leave the slot.
void TForm6::Bind(QAction* command, void (TForm6::*handler)()) {
    connect(command, &QAction::triggered, this, [this, command, handler] {
        // The enabling rules run before every command; a disabled command does nothing.
        ActionManager1Update();
        if (!command->isEnabled())
            return;
        Run([this, handler] { (this->*handler)(); });
    });
}

void TForm6::BindCommands() {
    TMainCommands& c = *FCommands;
    Bind(c.actOpenFile, &TForm6::actOpenFileExecute);
    Bind(c.actDownloadFile, &TForm6::actDownloadFileExecute);
    Bind(c.actUpload, &TForm6::actUploadExecute);
    Bind(c.actDeleteFile, &TForm6::actDeleteFileExecute);
    Bind(c.Action1, &TForm6::Action1Execute);
    Bind(c.actNewFolder, &TForm6::actNewFolderExecute);
    Bind(c.actRenameFolder, &TForm6::actRenameFolderExecute);
    Bind(c.actDeleteFolder, &TForm6::actDeleteFolderExecute);
    Bind(c.actViewDetails, &TForm6::actViewDetailsExecute);
    Bind(c.actViewIcons, &TForm6::actViewIconsExecute);
    Bind(c.actRefresh, &TForm6::Button1Click);
    Bind(c.actOptions, &TForm6::actOptionsExecute);
    Bind(c.actHelp, &TForm6::actHelpExecute);
    Bind(c.actCheckForUpdates, &TForm6::actCheckForUpdatesExecute);
    Bind(c.actAbout, &TForm6::actAboutExecute);
    connect(trvFolders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { trvFoldersChange(node); });
    connect(lstFiles, &QTreeWidget::itemSelectionChanged, this, &TForm6::ActionManager1Update);
    // Goes through the command and not straight to its handler, so a double click obeys the same
    // enabling rules and error handling as the menu.
    connect(lstFiles, &QTreeWidget::itemDoubleClicked, c.actOpenFile,
            [this] { FCommands->actOpenFile->trigger(); });
    connect(lstFilesIcons, &QListView::doubleClicked, c.actOpenFile,
            [this] { FCommands->actOpenFile->trigger(); });
    trvFolders->setItemDelegate(
        new TFolderCaptionDelegate(trvFolders, [this](const QModelIndex& index, const QString& caption) {
            // The index may no longer belong to an item, and an edit that ends while the engine is
            // working is dropped, since the rename would need the engine too.
            if (QTreeWidgetItem* node = trvFolders->itemFromIndex(index); node && !FEngine->IsBusy())
                Run([this, node, caption] { trvFoldersEdited(node, caption); });
        }));
    // F2 in the tree, Delete in the list, drops on the tree.
    for (QObject* watched : {static_cast<QObject*>(trvFolders), static_cast<QObject*>(trvFolders->viewport()),
                             static_cast<QObject*>(lstFiles), static_cast<QObject*>(lstFilesIcons)})
        watched->installEventFilter(this);
    connect(trvFolders, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The folder under the pointer becomes the current one first, because the menu's commands
        // work on the selected folder. A click on empty space leaves the selection as it is.
        if (QTreeWidgetItem* node = trvFolders->itemAt(at))
            trvFolders->setCurrentItem(node);
        // The menu shows the actions' enabled state, so it is brought up to date before the menu
        // opens.
        ActionManager1Update();
        FCommands->ppmFolders->popup(trvFolders->viewport()->mapToGlobal(at));
    });
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(lstFiles), static_cast<QAbstractItemView*>(lstFilesIcons)}) {
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            ActionManager1Update();
            FCommands->ppmFiles->popup(view->viewport()->mapToGlobal(at));
        });
    }
    // Shift+F10 opens the menu from the keyboard, at the current item (the Menu key already does).
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(trvFolders), static_cast<QAbstractItemView*>(lstFiles),
          static_cast<QAbstractItemView*>(lstFilesIcons)}) {
        // The shortcut answers only while its own view has the focus. With a wider context the
        // same key in three views would be ambiguous, and Qt would activate none of them.
        auto* key =
            new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(key, &QShortcut::activated, view, [view] {
            // Sends the same signal as a right click, so the handlers above open the menu. With no
            // current item the rectangle is invalid and the menu opens at the top left corner.
            const QRect current = view->visualRect(view->currentIndex());
            emit view->customContextMenuRequested(current.isValid() ? current.center() : QPoint(0, 0));
        });
    }
}

// --- start-up and login -----------------------------------------------------------------------

void TForm6::FormCreate() {
    // The order matters from here on. The update check needs no settings and may end the program;
    // the settings must exist before the keychain, the window state and the login use them, and
    // the engine must be started before the login runs work on it.
    InstallHelpHook();
    StartupUpdateCheck();
    FConfig = FSetup.ConfigFile.isEmpty() ? std::make_unique<TConfig>()
                                          : std::make_unique<TConfig>(FSetup.ConfigFile);
    UseDesktopKeychain(*FConfig);
    ApplyNotifySetting();
    setWindowTitle(windowTitle() + QStringLiteral(" - v") +
                   ReadOwnFileVersion(QCoreApplication::applicationFilePath()));
    FEngine->Start();
    RestoreWindowState();
    FInboxNotice = new TInboxNotice(
        *FEngine, [this] { return FFolderTree->NodeMailboxName(SelectedFolderNode()); },
        [this] { ShowFolderFiles(SelectedFolderNode()); });
    StatusBar1->addPermanentWidget(FInboxNotice);
    // Comes back only after a successful login; cancelling the dialog ends the process, so the
    // code below can count on a working account.
    RunLogin();
    // Transfers run on the engine's thread; their progress comes back queued.
    FProgress->SetCanceller([this] { FEngine->RequestCancel(); });
    connect(FEngine, &TEngineGateway::Progress, this,
            [this](const TTransferProgress& report) { FProgress->Show(report); });
    setAcceptDrops(true);
    // The tree has to be filled before SelectLastFolder, which looks for the stored folder among
    // its nodes.
    RefreshFolderTree();
    SelectLastFolder();
    FInboxNotice->Refresh();
}

// Falls back to the root when no folder is stored, when the setting cannot be read, or when the
// stored folder is no longer in the tree.
void TForm6::SelectLastFolder() {
    QString last;
    try {
        last = FConfig->LastFolder();
    } catch (const std::exception&) {
    }
    QTreeWidgetItem* node = last.isEmpty() ? nullptr : FFolderTree->FindFolder(last);
    if (!node)
        node = FFolderTree->RootNode();
    // Like every selection change, selecting the folder lists its files.
    if (trvFolders->currentItem() == node)
        ShowFolderFiles(node);
    else
        trvFolders->setCurrentItem(node);
}

// Empty values mean that nothing was stored, and the defaults stay. The first read that fails
// skips the rest, while what was restored before it remains.
void TForm6::RestoreWindowState() {
    try {
        if (const QByteArray geometry = FConfig->WindowGeometry(); !geometry.isEmpty())
            restoreGeometry(geometry);
        if (const QByteArray split = FConfig->SplitterState(); !split.isEmpty())
            Splitter1->restoreState(split);
        // Triggering the command, instead of switching the view here, runs the same path as a
        // click in the menu. Details need no step because they are the starting view.
        if (FConfig->FileListView() == QLatin1String("icons"))
            FCommands->actViewIcons->trigger();
        FFileList->RestoreSortState(FConfig->FileListSort());
    } catch (const std::exception&) {
        // Opens as on the first run.
    }
}

void TForm6::SaveWindowState() {
    // The settings are made in FormCreate, so a window closed before that has nowhere to save to.
    if (!FConfig)
        return;
    try {
        FConfig->SetWindowGeometry(saveGeometry());
        FConfig->SetSplitterState(Splitter1->saveState());
        FConfig->SetFileListView(FFileList->IconsShown() ? QStringLiteral("icons")
                                                         : QStringLiteral("details"));
        FConfig->SetFileListSort(FFileList->SortState());
        // With no folder selected, the last folder stored earlier is kept.
        if (const QTreeWidgetItem* node = FFolderTree->Selected())
            FConfig->SetLastFolder(FFolderTree->NodeMailboxName(node));
    } catch (const std::exception&) {
        // The next run opens as on the first.
    }
}

// Can be called repeatedly: the hook is made on the first call and kept. Both start-up and the
// help command rely on this.
void TForm6::InstallHelpHook() {
    if (!FHelpHook)
        FHelpHook = std::make_unique<THelpHook>();
}

QString TForm6::OwnVersion() {
    return ReadOwnFileVersion(QCoreApplication::applicationFilePath());
}

void TForm6::StartupUpdateCheck() {
    // Whatever goes wrong here is dropped: start-up goes on.
    try {
        const auto service = VersionServiceProxy(false, FSetup.VersionServiceAddress);
        if (UpdateCheck::OffersDownloadAtStartup(OwnVersion(), *service))
            OfferDownload();
    } catch (...) {
    }
}

// Asks whether to get the new version; "no" returns to the caller, "yes" ends the program whether
// or not there was a page to open. During start-up the window may not be visible yet, and the
// question then has no parent.
void TForm6::OfferDownload() {
    if (!AskYesNo(isVisible() ? this : nullptr, InformationCaption(),
                  QCoreApplication::translate("Stowbox", UpdateCheck::NewVersionQuestion)))
        return;
    // Only the build's own http(s) page is opened; nothing the service answered.
    if (const QUrl page = UpdateCheck::ProductPageToOpen(); !page.isEmpty())
        QDesktopServices::openUrl(page);
    QuitProgram();
}

void TForm6::RunLogin() {
    // The login dialog offers the options command, which can therefore run inside this function.
    // The flag keeps it from starting a second login or asking the server for its message limit;
    // the guard below clears it on a normal return and on an exception.
    FLoggingIn = true;
    struct TLoggingIn {
        bool& Flag;
        ~TLoggingIn() { Flag = false; }
    } loggingIn{FLoggingIn};

    // A window of its own, not owned by the main window.
    TfrmLogin frmLogin(*FConfig, FCommands->actOptions);
    // The dialog is made once, outside the loop, so what the user typed is still there after a
    // failed attempt. The loop is left only when ApplySettings(true) has gone through or the
    // process ends.
    for (;;) {
        if (frmLogin.exec() != QDialog::Accepted)
            QuitProgram();
        try {
            QString userName = frmLogin.edtUsername->text();
            if (!userName.contains(QLatin1Char('@'))) {
                userName += QLatin1Char('@') + FMailDomain;
                frmLogin.edtUsername->setText(userName);
            }
            // Both must be set before the calls below: UseSignIn makes the token store for this
            // user and may clear the password, and ApplySettings hands both to the engine.
            FLoginUser = userName;
            FLoginPassword = frmLogin.edtPassword->text();
            UseSignIn(frmLogin.TakeGrant());
            ShowWaitWindow();
            // With true this runs an operation that needs the server, so a refused login shows up
            // here as an exception and not later at the first command.
            ApplySettings(true);
            break;
        } catch (const std::exception& e) {
            // Whatever failed, the user is asked again with the fields as they are.
            ShowErrorBox(nullptr, LoginFailureText(e, FTokens != nullptr, ImapServerOf(FConfig.get())));
            frmLogin.ApplySignInMethod();
        }
    }
    FinishLogin(frmLogin);
}

// Prepares the engine for the sign-in method in the settings. Afterwards FTokens is set only for
// OAuth, and RunLogin uses that to choose the error text.
void TForm6::UseSignIn(const std::optional<TOAuthGrant>& grant) {
    // The engine has to let go of its token source before FTokens is destroyed, because the
    // callback set below reads FTokens on each call.
    FEngine->Configure([](TGmailStorageImpl& engine) { engine.SetAccessTokenSource(nullptr); });
    FTokens.reset();
    if (!FConfig->UsesOAuth())
        return;
    // ApplySettings passes this password on, so whatever is in the password field must not reach
    // the engine when tokens are used.
    FLoginPassword.clear();
    FTokens = std::make_unique<TOAuthTokens>(*FConfig, FLoginUser);
    // A new grant is stored before the engine gets its token source, so the first request for a
    // token already finds it.
    if (grant)
        FTokens->Store(*grant);
    FEngine->Configure([this](TGmailStorageImpl& engine) {
        engine.SetAccessTokenSource([this](bool renew) { return FTokens->AccessToken(renew); });
    });
}

void TForm6::FinishLogin(TfrmLogin& frmLogin) {
    // The login stands whatever happens here; a failure is reported once, as a warning.
    QStringList problems;
    // Saving the name and setting the status text are tried separately, so a failure in one does
    // not stop the other. Both messages end up in the same warning box.
    try {
        frmLogin.SaveUserName();
    } catch (const std::exception& e) {
        problems << QString::fromUtf8(e.what());
    }
    try {
        // Kept in a member as well, because Run puts it back into the status bar after a lost
        // connection.
        FConnectedText =
            tr("Connected to ") + FConfig->ImapServer() + tr(" as ") + frmLogin.edtUsername->text();
        FStatusLabel->setText(FConnectedText);
    } catch (const std::exception& e) {
        problems << QString::fromUtf8(e.what());
    }
    raise();
    activateWindow();
    if (!problems.isEmpty())
        ShowWarningBox(isVisible() ? this : nullptr,
                       tr("You are logged in, but:\n") + problems.join(QLatin1Char('\n')));
    TellSharedPassphraseOnce();
}

// Once per run, after the first login that finds the shared default pass phrase in use.
void TForm6::TellSharedPassphraseOnce() {
    if (FSharedPassphraseTold)
        return;
    bool shared = false;
    try {
        shared = FConfig->UsesSharedPassphrase();
    } catch (const std::exception&) {
        return; // the store's failure shows where the pass phrase is needed
    }
    if (!shared)
        return;
    FSharedPassphraseTold = true;
    ShowInformationBox(isVisible() ? this : nullptr,
                       QCoreApplication::translate("Stowbox", SharedPassphraseWindowNotice));
}

// Hands the current settings and login to the engine. With ensureRoot false nothing is run on the
// worker, so a wrong password or server is not noticed here.
void TForm6::ApplySettings(bool ensureRoot) {
    // The settings are read here; the connection that makes sure of the root runs on the worker.
    FEngine->Configure([this](TGmailStorageImpl& engine) {
        ApplyEngineSettings(engine, *FConfig, FLoginUser, FLoginPassword, false);
    });
    if (ensureRoot)
        FEngine->Run([this](TGmailStorageImpl& engine) { engine.EnsureRootFolder(); });
}

// Ends the process without unwinding. A Quit function from the setup is called first, and if it
// returns the process still ends here. std::_Exit runs no destructors and need not flush streams,
// which is why the help hook is released and the output flushed by hand.
[[noreturn]] void TForm6::QuitProgram() {
    FHelpHook.reset();
    if (FSetup.Quit)
        FSetup.Quit();
    // At once: nothing is pending that needs the event loop, and the settings are on disk.
    std::fflush(nullptr);
    std::_Exit(0);
}

void TForm6::ShowWaitWindow() {
    if (!frmProgressWait)
        frmProgressWait = new TfrmProgressWait;
    frmProgressWait->show();
    frmProgressWait->raise();
    // Draws the window at once; an ordinary update would wait for the event loop, which the caller
    // may not return to before the work starts.
    frmProgressWait->repaint();
}

// The wait window has no parent that would delete it. Clearing the pointer lets ShowWaitWindow
// make a new one and makes a second call harmless.
void TForm6::CloseWaitWindow() {
    delete frmProgressWait;
    frmProgressWait = nullptr;
}

// Runs one command with the window's error handling. A connection failure changes the status text
// to "not connected", other errors leave it alone, and the next command without an error brings
// the connected text back. Before the first login FConnectedText is empty and there is nothing to
// bring back.
void TForm6::Run(const std::function<void()>& command) {
    // Captured by reference and read right after the call, so RunCommand has to report an error
    // before it returns.
    bool failed = false;
    RunCommand(this, command, [this, &failed](const std::exception& error) {
        failed = true;
        if (IsConnectionFailure(error))
            FStatusLabel->setText(tr(NotConnectedText));
    });
    // Any command that went through reached the server again.
    if (!failed && FStatusLabel->text() == tr(NotConnectedText) && !FConnectedText.isEmpty())
        FStatusLabel->setText(FConnectedText);
}

TGmailStorageImpl* TForm6::Storage() const {
    return FEngine->Engine();
}

TEngineBusy& TForm6::Busy() const {
    return FEngine->Busy();
}

QString TForm6::StatusText() const {
    return FStatusLabel->text();
}

// --- window events ----------------------------------------------------------------------------

void TForm6::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only the program's own show ends the wait that the login began.
    if (!event->spontaneous())
        CloseWaitWindow();
}

void TForm6::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Coming to the front puts the focus on the folder tree. While the engine works the tree is
    // disabled and could not take it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && trvFolders->isEnabled())
        trvFolders->setFocus();
}

void TForm6::closeEvent(QCloseEvent* event) {
    // Closing now would destroy the engine inside its own operation: close when it is done.
    if (FEngine->IsBusy()) {
        // BusyChanged sees this flag when the engine is idle and closes the window again; that
        // second close gets past this test, and only then is the window state saved.
        FCloseWhenIdle = true;
        event->ignore();
        return;
    }
    SaveWindowState();
    QMainWindow::closeEvent(event);
}

void TForm6::BusyChanged(bool busy) {
    // The window's own focus, a dialog in front or not: disabling the panes while the engine
    // works moves it on (or nowhere), and the keys must go on working where they were.
    if (busy)
        FFocusBeforeBusy = focusWidget();
    // Stands between noting the focus and restoring it: when work begins, this call disables the
    // panes and so moves the focus, and when work ends it enables them, without which setFocus
    // would have no effect.
    ActionManager1Update();
    if (!busy) {
        if (FFocusBeforeBusy && FFocusBeforeBusy->isEnabled() && FFocusBeforeBusy->isVisible() &&
            focusWidget() != FFocusBeforeBusy)
            FFocusBeforeBusy->setFocus();
        if (FCloseWhenIdle) {
            FCloseWhenIdle = false;
            // Closes from the event loop, after this handler has returned to the engine's signal.
            // Closing directly would tear down the window while that signal is still being
            // delivered.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
}

// Works out again which commands and panes are enabled, from the engine's state and the current
// selection. It must be called after either changes; Bind and the context menus also call it just
// before use.
void TForm6::ActionManager1Update() {
    const bool idle = !FEngine->IsBusy();
    TMainCommands& c = *FCommands;
    // The general rule comes first and the narrower ones after it, so for a command covered by
    // both, the one that also asks for a selection decides.
    for (QAction* command : c.EngineCommands())
        command->setEnabled(idle);
    const bool fileSelected = FFileList->SelectedCount() > 0;
    for (QAction* command : {c.actOpenFile, c.actDeleteFile, c.actDownloadFile})
        command->setEnabled(idle && fileSelected);
    const QTreeWidgetItem* node = FFolderTree->Selected();
    // The root counts as no selection here, which keeps it from being deleted or renamed.
    const bool folderSelected = node && node != FFolderTree->RootNode();
    for (QAction* command : {c.actDeleteFolder, c.actRenameFolder})
        command->setEnabled(idle && folderSelected);
    // Clicks, keys, double clicks and drops on the tree and the list start engine operations too.
    for (QWidget* control : {static_cast<QWidget*>(trvFolders), static_cast<QWidget*>(lstFiles),
                             static_cast<QWidget*>(lstFilesIcons)})
        control->setEnabled(idle);
}

// --- commands ---------------------------------------------------------------------------------

std::pair<QString, QString> TForm6::MessageLimitText() {
    // The SMTP server names its limit only when asked: once, then kept until the options change.
    if (!FMessageLimit && !FLoggingIn) {
        try {
            FEngine->Run([this](TGmailStorageImpl& engine) { FMessageLimit = engine.MessageLimit(); });
        } catch (const EStowboxError& e) {
            const QString unknown = tr("unknown (%1)").arg(e.Message());
            return {unknown, unknown};
        }
    }
    if (!FMessageLimit)
        return {};
    return {FMessageLimit->DescribeReadably(), FMessageLimit->Describe()};
}

void TForm6::ApplyNotifySetting() {
    // Notices stay on when the setting cannot be read.
    bool notify = true;
    try {
        notify = FConfig->NotifyTransfers();
    } catch (const std::exception&) {
    }
    FTransferNotice->SetEnabled(notify);
}

void TForm6::actOptionsExecute() {
    // Done before the dialog opens, so the connection is dropped even if the user then cancels.
    FEngine->Run([](TGmailStorageImpl& engine) { engine.Disconnect(); });
    TfrmConfig frmConfig(this);
    frmConfig.LoadFrom(*FConfig);
    const auto [limit, exactLimit] = MessageLimitText();
    frmConfig.SetMessageLimitText(limit, exactLimit);
    if (frmConfig.exec() != QDialog::Accepted)
        return;
    // The files stored so far were sealed with the pass phrase in use until now.
    const QByteArray oldPassphrase =
        frmConfig.ReencryptRequested() ? FConfig->ContainerPassphrase() : QByteArray();
    // Has to come after the old pass phrase was read: once the new settings are saved,
    // ContainerPassphrase would no longer give the one the stored files need.
    frmConfig.SaveTo(*FConfig);
    ApplyNotifySetting();
    // The setting, or the server behind it, may have changed.
    FMessageLimit.reset();
    // When the options were opened from the login dialog, RunLogin is already waiting in its loop
    // and will use the new server on the next attempt, so no second login is started inside it.
    if (frmConfig.ImapServerEdited() && !FLoggingIn) {
        ShowInformationBox(this, tr("New options require a new login."));
        RunLogin();
        RefreshFolderTree();
        // Another account: its root, listed as every selection is.
        if (trvFolders->currentItem() == FFolderTree->RootNode())
            ShowFolderFiles(FFolderTree->RootNode());
        else
            trvFolders->setCurrentItem(FFolderTree->RootNode());
        // RunLogin leaves the wait window open for showEvent to close. Here the main window is
        // normally visible already, so no such event follows.
        CloseWaitWindow();
    }
    // The engine gets the new settings before any re-encryption starts, since the request below
    // carries only the old pass phrase.
    ApplySettings(false);
    if (frmConfig.ReencryptRequested())
        ReencryptStoredFiles(oldPassphrase);
}

namespace {

// "Re-encrypted 3 files, skipped 1, failed 1." and a line for each file that failed (the first ten).
QString ReencryptSummaryText(const TReencryptSummary& summary) {
    constexpr qsizetype LinesShown = 10;
    QString text = QCoreApplication::translate("TForm6", "Re-encrypted %1 files, skipped %2, failed %3.")
                       .arg(summary.Reencrypted)
                       .arg(summary.Skipped)
                       .arg(summary.Failed);
    qsizetype shown = 0;
    for (const TReencryptEvent& file : summary.Files) {
        if (file.Outcome != TReencryptOutcome::roFailed)
            continue;
        // With twelve failures, ten lines are written, and at the eleventh shown is 10, so "..."
        // is added and the loop ends. With exactly ten there is no "...".
        if (shown++ == LinesShown) {
            text += QLatin1Char('\n') + QCoreApplication::translate("TForm6", "...");
            break;
        }
        // Leaves out the root folder so that no double slash appears: "/" and "a.txt" give
        // "a.txt", while "work" and "a.txt" give "work/a.txt".
        const QString path = file.Folder == u"/" ? file.Name : file.Folder + QLatin1Char('/') + file.Name;
        text += QLatin1Char('\n') + VisibleText(path) + QLatin1String(": ") + VisibleText(file.Detail);
    }
    if (summary.Failed > 0)
        text += QLatin1String("\n\n") +
                QCoreApplication::translate("TForm6", "The files that failed are stored as they were.");
    return text;
}

} // namespace

// Starts at the root and goes through the folders below it, so the whole store is covered and not
// just the folder on screen.
void TForm6::ReencryptStoredFiles(const QByteArray& oldPassphrase) {
    TReencryptRequest request;
    request.Folder = TFolder(QStringLiteral("/"));
    request.Recursive = true;
    request.Format = 2;
    request.OldPassphrase = oldPassphrase;
    TReencryptSummary summary;
    // The lambda fills a local variable by reference, which relies on Run returning only when the
    // work is finished.
    FEngine->Run([&](TGmailStorageImpl& engine) { summary = engine.Reencrypt(request); });
    const QString text = ReencryptSummaryText(summary);
    if (summary.Failed > 0)
        ShowWarningBox(this, text);
    else
        ShowInformationBox(this, text);
    // The list on screen was read before the files were stored again, so it is fetched anew even
    // if some of them failed.
    ShowFolderFiles(SelectedFolderNode());
}

void TForm6::actHelpExecute() {
    // Makes sure there is a hook before it is used on the next line.
    InstallHelpHook();
    FHelpHook->ShowContext(MainHelpContext);
}

void TForm6::actAboutExecute() {
    fwkAboutBox1->Execute();
}

// Unlike the check at start-up, this one was asked for by the user, so it also answers when there
// is nothing new.
void TForm6::actCheckForUpdatesExecute() {
    // Errors reach the window's error display.
    const auto service = VersionServiceProxy(false, FSetup.VersionServiceAddress);
    if (IsNewerVersionAvailable(OwnVersion(), *service))
        OfferDownload();
    else
        ShowInformationBox(this, QCoreApplication::translate("Stowbox", UpdateCheck::UpToDateMessage));
}
