/*
 * Moves messages between folders, named by listed UIDs or by sequence numbers, and files entries
 * out of Inbox. Each method holds a connection scope, selects the source, reduces its input to a
 * set of UIDs and passes that to MoveMessages, which relies on the source still being selected.
 */
#include "storage/TMoveOperation.h"

#include "storage/EStorageError.h"
#include "storage/TFolderOperation.h"
#include "storage/TMailboxCommands.h"
#include "storage/TStorageSession.h"

#include <QCoreApplication>

void TMoveOperation::Move(const TFileInfos& files, const TFolder& source, const TFolder& destination) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    // Comes before the empty check, so a source that cannot be opened is reported even when there
    // is nothing to move.
    mailboxes.SelectListed(source, files);
    if (files.isEmpty())
        return;
    mailboxes.MoveMessages(TMailboxCommands::UidSet(files), source, destination);
}

void TMoveOperation::Move(const QList<int>& numbers, const TFolder& source, const TFolder& destination) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    mailboxes.Select(source);
    if (numbers.isEmpty())
        return;
    QByteArrayList set;
    for (const int number : numbers)
        set << QByteArray::number(number);
    // The messages that carry these numbers now, by UID, so the copy and the flags agree.
    QByteArrayList uids;
    // Sequence numbers shift when messages are expunged, while UIDs stay. If "3,5" now stands for
    // UIDs 41 and 57, "41,57" is moved; numbers without a message drop out, and only an empty
    // result is an error.
    for (const TImapFetchedMessage& message : FSession.Imap().fetch(set.join(','), "(UID)").fetched()) {
        if (const auto uid = message.uid())
            uids << QByteArray::number(*uid);
    }
    if (uids.isEmpty())
        throw EStorageError(
            QCoreApplication::translate("Stowbox", "The files to move are no longer in \"%1\".")
                .arg(source.Path()));
    mailboxes.MoveMessages(uids.join(','), source, destination);
}

void TMoveOperation::Recover(const TFileInfos& files, const TFolder& folder) {
    TConnectionScope scope(FSession);
    TMailboxCommands mailboxes(FSession);
    if (!mailboxes.Exists(folder))
        TFolderOperation(FSession).Create(folder);
    const TFolder inbox = TFolder::Inbox();
    // Exists put the earlier selection back, and RequireListedHere compares with the selected
    // mailbox, so Inbox has to be opened here. With no files the folder has still been created.
    FSession.Imap().select(inbox.MailboxName());
    if (files.isEmpty())
        return;
    for (const auto& file : files)
        mailboxes.RequireListedHere(*file, inbox);
    mailboxes.MoveMessages(TMailboxCommands::UidSet(files), inbox, folder);
}
