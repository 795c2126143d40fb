#pragma once

#include "oauth/TOAuthClient.h"
#include "oauth/TOAuthGrant.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class TBrowserSignIn;

// The wait window of the browser sign-in: opens the system browser at the provider's page and
// waits for its answer on 127.0.0.1, until it comes, fails or the user presses Cancel.
class TBrowserWait : public QDialog {
    Q_OBJECT

public:
    TBrowserWait(const TOAuthClient& client, const QString& userName, QWidget* parent = nullptr);
    ~TBrowserWait() override;

    // Runs the sign-in modally. The grant, or nothing with Error() saying why (empty when the user
    // cancelled).
    std::optional<TOAuthGrant> Run();
    const QString& Error() const { return FError; }

    QLabel* lblWait;
    QPushButton* btnCancel;

private:
    TBrowserSignIn* FSignIn;
    std::optional<TOAuthGrant> FGrant;
    QString FError;
};
