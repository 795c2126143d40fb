#pragma once

#include "oauth/TOAuthGrant.h"

#include <QDialog>

#include <optional>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TConfig;

// Asks for the account's user name and password. It checks nothing itself: the login flow shows
// it, reads the two fields and saves the user name after a successful login.
class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    // optionsCommand is the main window's Options command, run by the Options button.
    TfrmLogin(const TConfig& config, QAction* optionsCommand, QWidget* parent = nullptr);

    QLineEdit* edtUsername;
    QLineEdit* edtPassword;

    QPushButton* OkButton() const { return Button1; }
    QPushButton* CancelButton() const { return Button2; }
    QPushButton* OptionsButton() const { return Button3; }

    // For accounts that sign in with OAuth (the AuthMethod setting): shown instead of the
    // password, it runs the browser sign-in and closes the dialog with OK when it succeeds.
    QPushButton* btnBrowserSignIn;
    // The browser sign-in's grant, once; nothing when the user did not sign in here.
    std::optional<TOAuthGrant> TakeGrant() { return std::exchange(FGrant, std::nullopt); }
    // Shows the password or the browser sign-in, as the settings say now.
    void ApplySignInMethod();

    void LoadUserName();
    // Throws EConfigError naming the file when it cannot be written.
    void SaveUserName();

protected:
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    // The Options button: the main window's Options command, then back here.
    void Button3Click() { RunOptions(); }
    void RunOptions();
    void BrowserSignInClick();

    // Named as in the form design; the help hook and tests find them by these object names.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

    const TConfig& FConfig;
    QAction* FOptionsCommand;
    std::optional<TOAuthGrant> FGrant;
};
