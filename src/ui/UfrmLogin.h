#pragma once

#include <QDialog>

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

    // Named as in the form design; the help hook and tests find them by these object names.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

    const TConfig& FConfig;
    QAction* FOptionsCommand;
};
