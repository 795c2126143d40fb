#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

// Hands chunks from one producing thread to one consuming thread, so that preparing data and
// sending it overlap. It holds at most `capacity` chunks: a producer that runs ahead waits
// instead of filling memory. Either side can stop the other: a producer's failure reaches the
// consumer, and cancel() releases both.
class TChunkPipe {
public:
    explicit TChunkPipe(qsizetype capacity) : m_capacity(capacity > 0 ? capacity : 1) {}
    TChunkPipe(const TChunkPipe&) = delete;
    TChunkPipe& operator=(const TChunkPipe&) = delete;

    // Producer: waits while the pipe is full; false once the consumer has cancelled.
    bool push(QByteArray chunk);
    // Producer: no more chunks follow.
    void close();
    // Producer: it failed; the consumer's next pop() throws this error.
    void fail(std::exception_ptr error);

    // Consumer: the next chunk, waiting for it; nothing once the producer has closed or the pipe
    // was cancelled. Rethrows the producer's failure.
    std::optional<QByteArray> pop();
    // Either side: the transfer stops. Queued chunks are dropped, a waiting or later push()
    // returns false and pop() returns nothing.
    void cancel();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_chunks;
    const qsizetype m_capacity;
    bool m_closed = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;
};
