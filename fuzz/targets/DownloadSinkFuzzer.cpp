// The download sink on a body literal: base64 with any line layout, decryption, the listed-size
// bound. Input: one byte choosing the listed size (0: unknown, else that many bytes), then the text.
#include "FuzzTargets.h"
#include "storage/TDownloadSink.h"

#include <QTemporaryDir>

int FuzzDownloadSink(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    if (size == 0)
        return 0;
    const qint64 listed = data[0] == 0 ? -1 : qint64(data[0]) - 1;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        TDownloadSink sink(dir.filePath(QStringLiteral("out")), {"fuzz"});
        sink.SetListedSize(listed);
        sink.begin({1, "2", text.size()});
        for (qsizetype at = 0; at < text.size(); at += 7)
            sink.write(QByteArrayView(text).sliced(at, qMin<qsizetype>(7, text.size() - at)));
        sink.end(true);
        sink.Finish();
        if (listed >= 0 && sink.PlainBytes() > listed)
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
