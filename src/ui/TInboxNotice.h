#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TEngineGateway;

// The status bar's notice of uploads delivered but never filed: "N uploaded files are waiting in
// Inbox" and a command that files them into the selected folder. Hidden while none wait.
class TInboxNotice : public QWidget {
    Q_OBJECT

public:
    using TSelectedFolder = std::function<QString()>; // the selected folder's mailbox name
    using TFiled = std::function<void()>;             // after filing: the window lists the folder again

    TInboxNotice(TEngineGateway& engine, TSelectedFolder folder, TFiled filed, QWidget* parent = nullptr);

    // Asks the server what waits (after login, after a failed upload). A failure only hides the
    // notice: it is a hint, and the command that ran has reported its own error.
    void Refresh();
    int Waiting() const { return FWaiting; }
    QString Text() const;
    // What the notice says of these waiting files: the name of one, the number and first names of more.
    static QString NoticeText(const QStringList& names);
    QPushButton* FileButton() const { return FFile; }

private:
    void FileIntoSelectedFolder();

    TEngineGateway& FEngine;
    TSelectedFolder FFolder;
    TFiled FFiled;
    QLabel* FLabel;
    QPushButton* FFile;
    int FWaiting = 0;
};
