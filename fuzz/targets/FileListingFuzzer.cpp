// The readers that build the file list: header fields, encoded words, Subject tokens and the
// BODYSTRUCTURE of one FETCH response. Input: the header, a NUL, then the structure's text.
#include "FuzzTargets.h"
#include "storage/TFileInfo.h"
#include "storage/imap/TImapFetchedMessage.h"
#include "storage/imap/TImapParser.h"

int FuzzFileListing(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray header = nul < 0 ? input : input.left(nul);
    const QByteArray structure = nul < 0 ? QByteArray("NIL") : input.mid(nul + 1);
    try {
        const TImapResponse response =
            TImapParser::parse("* 1 FETCH (UID 7 BODYSTRUCTURE " + structure + ")\r\n");
        const std::optional<TImapFetchedMessage> message = TImapFetchedMessage::from(response);
        if (!message)
            return 0;
        const ImapValue* value = message->item("BODYSTRUCTURE");
        if (!value)
            return 0;
        for (const auto& file : MakeFileInfos(QStringLiteral("_SB"), 1, 7, 1, header, *value))
            (void)file->FileName.size();
    } catch (const std::exception&) {
    }
    return 0;
}
