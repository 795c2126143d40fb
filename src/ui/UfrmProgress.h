#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The transfer progress dialog: a status line and a bar. Closing it only hides it; the transfer
// goes on.
class TfrmProgress : public QDialog {
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget* owner);

    QLabel* lblProgress;
    QProgressBar* ProgressBar1;

    void SetStatus(const QString& text);
    // Byte counts of any size: scaled into the bar's range, a position above the maximum shows a
    // full bar and a negative one an empty bar.
    void SetMaximum(qint64 maximum);
    void SetPosition(qint64 position);
    qint64 Maximum() const { return FMaximum; }
    qint64 Position() const { return FPosition; }

private:
    void UpdateBar();

    qint64 FMaximum = 0;
    qint64 FPosition = 0;
};
