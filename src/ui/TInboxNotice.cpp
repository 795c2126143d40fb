/*
 * Keeps a label and a button in step with the files the engine lists in the server's Inbox.
 * Refresh reads their names through the gateway and shows the widget only when there are some. The
 * button takes a new listing of its own, files that, then refreshes the notice and calls the
 * window back. An exception from the filing skips both of these last steps.
 */
#include "ui/TInboxNotice.h"

#include "storage/UGMailStorage.h"
#include "storage/mime/VisibleText.h"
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
    connect(FFile, &QPushButton::clicked, this,
            [this] { RunCommand(window(), [this] { FileIntoSelectedFolder(); }); });
    hide();
}

QString TInboxNotice::Text() const {
    return FLabel->text();
}

void TInboxNotice::Refresh() {
    QStringList names;
    try {
        FEngine.Run([&names](TGmailStorageImpl& engine) {
            for (const auto& file : engine.ListInbox())
                names << VisibleText(file->FileName);
        });
    } catch (const std::exception&) {
        // A failure part-way may leave some names behind; emptying the list brings the count to
        // zero, which hides the notice.
        names.clear();
    }
    FWaiting = int(names.size());
    FLabel->setText(NoticeText(names));
    // The status bar has room for a few names; all of them are one hover away.
    FLabel->setToolTip(names.join(u'\n'));
    setVisible(FWaiting > 0);
}

QString TInboxNotice::NoticeText(const QStringList& names) {
    constexpr qsizetype NamesShown = 3;
    if (names.size() == 1)
        return tr("\"%1\" was uploaded but waits in Inbox").arg(names.first());
    // Five files a to e read "5 uploaded files wait in Inbox: a, b, c, ...".
    QStringList shown = names.mid(0, NamesShown);
    if (names.size() > NamesShown)
        shown << QStringLiteral("...");
    return tr("%1 uploaded files wait in Inbox: %2").arg(names.size()).arg(shown.join(QStringLiteral(", ")));
}

void TInboxNotice::FileIntoSelectedFolder() {
    const QString folder = FFolder();
    FEngine.Run([&folder](TGmailStorageImpl& engine) {
        // A message carries its files together: one entry per message.
        TFileInfos messages;
        for (const auto& file : engine.ListInbox()) {
            // Only the last entry is compared, so the files of one message must stand together in
            // the listing: Uids 7, 7, 9 give two entries.
            if (messages.isEmpty() || messages.last()->Uid != file->Uid)
                messages << file;
        }
        engine.RecoverFromInbox(messages, folder);
    });
    Refresh();
    if (FFiled)
        FFiled();
}
