#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The transfer progress dialog: a status line, a bar, the bytes, rate and time left, and Cancel.
// Esc and the close button ask before they cancel; the dialog stays until the transfer ends.
class TfrmProgress : public QDialog {
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget* owner);

    QLabel* lblProgress;
    QProgressBar* ProgressBar1;
    QLabel* lblDetail;
    QPushButton* btnCancel;

    void SetStatus(const QString& text);
    void SetDetail(const QString& text);
    bool CancelAsked() const { return FCancelAsked; }

    // Byte counts of any size: scaled into the bar's range, a position above the maximum shows a
    // full bar and a negative one an empty bar.
    void SetMaximum(qint64 maximum);
    void SetPosition(qint64 position);
    qint64 Maximum() const { return FMaximum; }
    qint64 Position() const { return FPosition; }

    // Esc: asks "Cancel the transfer?".
    void reject() override;

signals:
    // Once per dialog, after Cancel or a confirmed Esc or close.
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateBar();
    void AskToCancel();
    void Cancel();

    bool FCancelAsked = false;
    qint64 FMaximum = 0;
    qint64 FPosition = 0;
};
