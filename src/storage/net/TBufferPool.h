#pragma once

#include <QByteArray>

#include <mutex>
#include <vector>

// Buffers handed back by the thread that consumed them, for the producing thread to fill again:
// a stream of chunks then allocates (and faults in) only as many buffers as are in flight at
// once. Keeps at most `keep` of them.
class TBufferPool {
public:
    explicit TBufferPool(size_t keep) : m_keep(keep) {}

    // A spare buffer with its capacity, or an empty one when none is spare.
    QByteArray take() {
        std::lock_guard lock(m_mutex);
        if (m_spare.empty())
            return {};
        QByteArray buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }

    void give(QByteArray buffer) {
        std::lock_guard lock(m_mutex);
        if (m_spare.size() < m_keep)
            m_spare.push_back(std::move(buffer));
    }

private:
    std::mutex m_mutex;
    std::vector<QByteArray> m_spare;
    const size_t m_keep;
};
