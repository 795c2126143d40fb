/*
 * A bounded queue between two threads, with one mutex over all state. Both sides wait on the same
 * condition variable for different reasons, so every change wakes all waiters.
 */
#include "storage/net/TChunkPipe.h"

bool TChunkPipe::push(QByteArray chunk) {
    std::unique_lock lock(m_mutex);
    // Testing m_cancelled here frees a producer that is stuck on a full pipe.
    m_changed.wait(lock, [this] { return m_cancelled || qsizetype(m_chunks.size()) < m_capacity; });
    if (m_cancelled)
        return false;
    m_chunks.push_back(std::move(chunk));
    m_changed.notify_all();
    return true;
}

void TChunkPipe::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

void TChunkPipe::fail(std::exception_ptr error) {
    std::lock_guard lock(m_mutex);
    m_error = std::move(error);
    m_closed = true;
    m_changed.notify_all();
}

std::optional<QByteArray> TChunkPipe::pop() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_error || m_closed || m_cancelled || !m_chunks.empty(); });
    // A failure wins over chunks still queued: what follows them will never come.
    if (m_error)
        std::rethrow_exception(m_error);
    // m_closed is not tested, so chunks queued before close() are still delivered before the end
    // is reported.
    if (m_cancelled || m_chunks.empty())
        return std::nullopt;
    QByteArray chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_changed.notify_all();
    return chunk;
}

void TChunkPipe::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_chunks.clear();
    m_changed.notify_all();
}
