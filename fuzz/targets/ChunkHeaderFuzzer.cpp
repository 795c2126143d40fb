// The chunk field as anyone who mails the account can write it: each line of the input is one
// message's X-Stowbox-Chunk value. Messages whose field parses are named as their chunk, so the
// listing groups them; what it keeps must stay within the messages it was given.
#include "FuzzTargets.h"
#include "storage/TChunkSets.h"
#include "storage/TFileInfo.h"
#include "storage/imap/ImapValue.h"
#include "storage/mime/TChunkHeader.h"

#include <cstdlib>

namespace {

ImapValue Text(const QByteArray& text) {
    ImapValue value;
    value.kind = ImapValue::Kind::String;
    value.text = text;
    return value;
}

ImapValue List(QList<ImapValue> items) {
    ImapValue value;
    value.kind = ImapValue::Kind::List;
    value.items = std::move(items);
    return value;
}

// A two-part message whose attachment is named name.crp, as the composer writes it.
ImapValue Structure(const QByteArray& name) {
    const ImapValue text = List({Text("text"), Text("plain"), ImapValue(), ImapValue(), ImapValue(),
                                 Text("7bit"), Text("1"), Text("1")});
    const ImapValue attachment =
        List({Text("application"), Text("octet-stream"), List({Text("name"), Text(name + ".crp")}),
              ImapValue(), ImapValue(), Text("base64"), Text("4")});
    return List({text, attachment, Text("mixed")});
}

} // namespace

int FuzzChunkHeader(const uint8_t* data, size_t size) {
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    TFileInfos listed;
    quint32 uid = 0;
    for (const QByteArray& line : lines) {
        const auto header = TChunkHeader::Parse(line);
        const QByteArray name =
            header ? TChunkHeader::ChunkName(QStringLiteral("f"), header->Index, header->Count).toUtf8()
                   : QByteArray("f");
        const qint64 bytes = header ? std::min<qint64>(header->WholeSize, 1000) : 1;
        const QByteArray head = "Subject: STOWBOX:" + name + ":," + QByteArray::number(bytes) +
                                "\r\nX-Stowbox-Chunk: " + line + "\r\n\r\n";
        ++uid;
        listed += MakeFileInfos(QStringLiteral("_SB"), int(uid), uid, 1, head, Structure(name));
    }
    const TFileInfos grouped = GroupChunkSets(listed);
    qsizetype kept = 0;
    for (const auto& entry : grouped) {
        if (!entry->Chunks) {
            ++kept;
            continue;
        }
        const TChunkSet& set = *entry->Chunks;
        if (set.Missing() < 0 || set.Chunks.size() > listed.size())
            std::abort();
        kept += set.Chunks.size();
    }
    if (kept > listed.size())
        std::abort();
    return 0;
}
