#pragma once

#include <QByteArrayView>
#include <QString>

struct ImapValue;

// Whether a message waiting in Inbox is one this program sent from account: its multipart body
// has a boundary of the form the composer draws, and its From address is the account. Anyone can
// mail the account a message whose Subject looks like a stored file; only our own are listed as
// waiting uploads and filed by recover. header holds at least the From field.
bool IsOwnUpload(QByteArrayView header, const ImapValue& bodyStructure, const QString& account);
