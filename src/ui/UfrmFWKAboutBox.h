#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about dialog that TfwkAboutBox fills and shows.
class TfrmFWKAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TfrmFWKAboutBox(QWidget* owner);

    QLabel* imgLogo;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* lblGeneralString;
    QPushButton* Button1;
};
