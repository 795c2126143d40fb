#include "ui/TInboxNotice.h"

#include "storage/UGMailStorage.h"
#include "ui/RunCommand.h"
#include "ui/TEngineGateway.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TInboxNotice::TInboxNotice(TEngineGateway& engine, TSelectedFolder folder, TFiled filed, QWidget* parent)
    : QWidget(parent), FEngine(engine), FFolder(std::move(folder)), FFiled(std::move(filed)),
      FLabel(new QLabel(this)), FFile(new QPushButton(tr("File them into the selected folder"), this)) {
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
        FEngine.Run([this](TGmailStorageImpl& engine) { FWaiting = int(engine.ListInbox().size()); });
    } catch (const std::exception&) {
        FWaiting = 0;
    }
    FLabel->setText(tr("%1 uploaded files are waiting in Inbox").arg(FWaiting));
    setVisible(FWaiting > 0);
}

void TInboxNotice::FileIntoSelectedFolder() {
    const QString folder = FFolder();
    FEngine.Run([&folder](TGmailStorageImpl& engine) {
        // A message carries its files together: one entry per message.
        TFileInfos messages;
        for (const auto& file : engine.ListInbox()) {
            if (messages.isEmpty() || messages.last()->Uid != file->Uid)
                messages << file;
        }
        engine.RecoverFromInbox(messages, folder);
    });
    Refresh();
    if (FFiled)
        FFiled();
}
