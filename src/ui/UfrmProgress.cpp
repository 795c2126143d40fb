/*
 * Shows a transfer's progress and turns the ways of stopping it into one cancel request. The
 * button calls Cancel directly, while Esc and closing pass through AskToCancel first. None of them
 * closes the dialog; CancelRequested tells the listener to stop. Position and maximum are kept as
 * unscaled 64-bit counts, and UpdateBar derives the bar from them after each change.
 */
#include "ui/UfrmProgress.h"

#include "ui/FormStyle.h"
#include "ui/MessageBoxes.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

TfrmProgress::TfrmProgress(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(tr("Progress"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetFixedForm(this, 308, 104);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    QFont bold = font();
    bold.setBold(true);
    lblProgress->setFont(bold);
    lblProgress->move(8, 8);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 27, 289, 16);
    ProgressBar1->setTextVisible(false);
    lblDetail = new QLabel(this);
    lblDetail->setObjectName(QStringLiteral("lblDetail"));
    lblDetail->setGeometry(8, 48, 289, 16);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(222, 72, 75, 25);
    // Without this, Enter in the dialog could press Cancel, which does not ask.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::Cancel);
    UpdateBar();
}

void TfrmProgress::SetDetail(const QString& text) {
    lblDetail->setText(text);
}

void TfrmProgress::reject() {
    AskToCancel();
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open whatever the user answers.
    event->ignore();
    AskToCancel();
}

void TfrmProgress::AskToCancel() {
    if (!FCancelAsked && AskYesNo(this, ConfirmCaption(), tr("Cancel the transfer?")))
        Cancel();
}

void TfrmProgress::Cancel() {
    if (FCancelAsked)
        return;
    // Set before the signal, so a repeated call returns above and the request goes out once.
    // SetStatus still accepts the text below because the label does not show it yet.
    FCancelAsked = true;
    btnCancel->setEnabled(false);
    SetStatus(tr("Cancelling..."));
    emit CancelRequested();
}

void TfrmProgress::SetStatus(const QString& text) {
    // What the transfer says next does not hide that it is stopping.
    if (FCancelAsked && lblProgress->text() == tr("Cancelling..."))
        return;
    lblProgress->setText(text);
    lblProgress->adjustSize();
}

void TfrmProgress::SetMaximum(qint64 maximum) {
    FMaximum = maximum;
    UpdateBar();
}

void TfrmProgress::SetPosition(qint64 position) {
    FPosition = position;
    UpdateBar();
}

void TfrmProgress::UpdateBar() {
    constexpr qint64 barLimit = std::numeric_limits<int>::max();
    qint64 maximum = std::max<qint64>(FMaximum, 0);
    qint64 position = std::clamp<qint64>(FPosition, 0, maximum);
    // Counts of 2 GiB and more do not fit the bar: both are scaled down by the same factor.
    while (maximum > barLimit) {
        // For example, 1 GiB of 3 GiB takes one halving: 536870912 of 1610612736, still a third.
        maximum >>= 1;
        position >>= 1;
    }
    if (maximum == 0) {
        // An empty range would make the bar a busy indicator; an empty transfer shows an empty
        // bar, and anything beyond it a full one.
        ProgressBar1->setRange(0, 1);
        // Uses the unclamped FPosition, since the clamped one is 0 whenever the maximum is.
        ProgressBar1->setValue(FPosition > 0 ? 1 : 0);
        return;
    }
    ProgressBar1->setRange(0, int(maximum));
    ProgressBar1->setValue(int(position));
}
