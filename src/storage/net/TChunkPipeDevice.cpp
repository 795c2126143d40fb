/*
 * Lets code that reads from a QIODevice drain a chunk pipe, popping a new chunk only when the
 * current one is used up.
 */
#include "storage/net/TChunkPipeDevice.h"

#include "storage/net/TChunkPipe.h"

#include <cstring>
#include <exception>

TChunkPipeDevice::TChunkPipeDevice(TChunkPipe& pipe) : m_pipe(pipe) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TChunkPipeDevice::readData(char* data, qint64 maxSize) {
    // Loops because an empty chunk must not return 0, which would read as the end.
    while (m_offset == m_chunk.size()) {
        if (m_ended)
            return 0;
        try {
            std::optional<QByteArray> next = m_pipe.pop();
            if (!next) {
                m_ended = true;
                return 0;
            }
            m_chunk = std::move(*next);
            m_offset = 0;
        } catch (const std::exception& e) {
            setErrorString(QString::fromUtf8(e.what()));
            return -1;
        }
    }
    // Stops at the chunk's end, so a read may return less than asked.
    const qsizetype n = qsizetype(qMin<qint64>(maxSize, m_chunk.size() - m_offset));
    std::memcpy(data, m_chunk.constData() + m_offset, n);
    m_offset += n;
    return n;
}
