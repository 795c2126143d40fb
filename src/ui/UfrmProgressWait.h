#pragma once

#include <QDialog>

class QLabel;

// "Please wait" while the login blocks the GUI thread. Top-level, not modal, and it offers no way
// to cancel the login.
class TfrmProgressWait : public QDialog {
    Q_OBJECT

public:
    TfrmProgressWait();

    QLabel* Label1;

public slots:
    // Esc does nothing: the login cannot be cancelled.
    void reject() override {}
};

// The one wait window of the program, or none.
extern TfrmProgressWait* frmProgressWait;
