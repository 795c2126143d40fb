#include "ui/TInboxNotice.h"

#include "storage/UGMailStorage.h"
#include "ui/RunCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TInboxNotice::TInboxNotice(TGmailStorageImpl& engine, TFolder folder, TFiled filed, QWidget* parent)
    : QWidget(parent), FEngine(engine), FFolder(std::move(folder)), FFiled(std::move(filed)),
      FLabel(new QLabel(this)),
      FFile(new QPushButton(QStringLiteral("File them into the selected folder"), this)) {
    setObjectName(QStringLiteral("InboxNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLabel);
    layout->addWidget(FFile);
    FFile->setFlat(true);
    connect(FFile, &QPushButton::clicked, this,
            [this] { RunCommand(window(), [this] { FileIntoSelectedFolder(); }); });
    hide();
}

QString TInboxNotice::Text() const {
    return FLabel->text();
}

void TInboxNotice::Refresh() {
    try {
        FWaiting = int(FEngine.ListInbox().size());
    } catch (const std::exception&) {
        FWaiting = 0;
    }
    FLabel->setText(QStringLiteral("%1 uploaded files are waiting in Inbox").arg(FWaiting));
    setVisible(FWaiting > 0);
}

void TInboxNotice::FileIntoSelectedFolder() {
    const TFileInfos waiting = FEngine.ListInbox();
    // A message carries its files together: one entry per message.
    TFileInfos messages;
    for (const auto& file : waiting) {
        if (messages.isEmpty() || messages.last()->Uid != file->Uid)
            messages << file;
    }
    FEngine.RecoverFromInbox(messages, FFolder());
    Refresh();
    if (FFiled)
        FFiled();
}
