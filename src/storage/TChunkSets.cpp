#include "storage/TChunkSets.h"

#include "crypto/Container.h"
#include "storage/mime/TChunkHeader.h"

#include <QCoreApplication>
#include <QHash>

#include <map>
#include <optional>

QString IncompleteNote(const TFileInfo& file) {
    if (!file.Chunks || file.Chunks->Complete())
        return {};
    return QCoreApplication::translate("Stowbox", " (incomplete: %1 of %2 chunks missing)")
        .arg(file.Chunks->Missing())
        .arg(file.Chunks->Count);
}

namespace {

struct TChunkOf {
    TChunkHeader Header;
    QString FileName;
};

// The chunk a listed entry is, when its field, name and size agree; a chunk message carries one
// file (filesInMessage counts the entries that share its message).
std::optional<TChunkOf> ChunkOf(const TFileInfo& info, const QByteArray& field, int filesInMessage) {
    if (field.isEmpty() || filesInMessage != 1)
        return std::nullopt;
    const auto header = TChunkHeader::Parse(field);
    if (!header || header->Count < 2)
        return std::nullopt;
    const QString name = TChunkHeader::FileNameOf(info.FileName, header->Index, header->Count);
    // Every chunk holds at least a byte of a file a container can hold.
    if (name.isEmpty() || info.Size < 0 || info.Size > header->WholeSize ||
        header->WholeSize >= ContainerSizeLimit || header->Count > header->WholeSize)
        return std::nullopt;
    return TChunkOf{*header, name};
}

} // namespace

TFileInfos GroupChunkSets(const TFileInfos& files) {
    struct TBuilding {
        std::shared_ptr<TChunkSet> Set;
        std::shared_ptr<TFileInfo> Entry;
        std::map<int, std::shared_ptr<TFileInfo>> Found; // by index
    };
    QHash<QByteArray, TBuilding> sets;
    // Only messages with a chunk field are counted: most folders have none, and a count for each
    // of their messages would cost a large listing more than all the rest of this.
    const auto fieldOf = [](const TFileInfo& file) {
        return file.Message ? file.Message->rawField(TChunkHeader::FieldName) : QByteArray();
    };
    QHash<const TMailMessage*, int> filesIn;
    for (const auto& file : files) {
        if (!fieldOf(*file).isEmpty())
            ++filesIn[file->Message.get()];
    }
    if (filesIn.isEmpty())
        return files;
    TFileInfos result;
    result.reserve(files.size());
    for (const auto& file : files) {
        const QByteArray field = fieldOf(*file);
        const auto chunk = ChunkOf(*file, field, filesIn.value(file->Message.get()));
        if (!chunk) {
            result << file;
            continue;
        }
        // The set is the id with the name and figures every chunk repeats.
        const QByteArray key = chunk->Header.Id + '/' + QByteArray::number(chunk->Header.Count) + '/' +
                               QByteArray::number(chunk->Header.WholeSize) + '/' + chunk->FileName.toUtf8();
        TBuilding& building = sets[key];
        if (!building.Set) {
            building.Set = std::make_shared<TChunkSet>();
            building.Set->Id = chunk->Header.Id;
            building.Set->Count = chunk->Header.Count;
            building.Set->WholeSize = chunk->Header.WholeSize;
            building.Entry = std::make_shared<TFileInfo>(*file);
            building.Entry->FileName = chunk->FileName;
            building.Entry->Size = chunk->Header.WholeSize;
            building.Entry->Chunks = building.Set;
            result << building.Entry;
        }
        // A second copy of one chunk (copied twice by some client) changes nothing.
        if (building.Found.emplace(chunk->Header.Index, file).second && chunk->Header.IsLast())
            building.Set->Sha256 = chunk->Header.Sha256;
    }
    for (TBuilding& building : sets) {
        building.Set->Chunks.reserve(qsizetype(building.Found.size()));
        for (auto& [index, file] : building.Found)
            building.Set->Chunks << std::move(file);
    }
    return result;
}
