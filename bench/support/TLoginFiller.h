#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

// Answers the window's login dialog from inside its own event loop with the account's user name
// and password, once. Any other modal, and the login dialog asked a second time, is recorded and
// closed, so a benchmark whose login fails ends instead of waiting for a user.
class TLoginFiller : public QObject {
    Q_OBJECT

public:
    TLoginFiller(const QString& user, const QString& password);
    ~TLoginFiller() override;

    // Caption and text of every modal that was closed unanswered.
    const QStringList& Refused() const { return FRefused; }
    // Offered every other modal first; returns whether it answered it.
    void SetOtherModals(std::function<bool(QWidget* modal)> answer) { FOther = std::move(answer); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Act(QWidget* modal);

    QString FUser;
    QString FPassword;
    bool FAnswered = false;
    QStringList FRefused;
    std::function<bool(QWidget*)> FOther;
};
