#pragma once

#include <QIODevice>

class TChunkPipe;

// Reads what another thread pushes into a chunk pipe, as a sequential device: a read waits for
// data, returns 0 once the producer has closed the pipe, and -1 with the producer's error text
// when it failed.
class TChunkPipeDevice : public QIODevice {
public:
    explicit TChunkPipeDevice(TChunkPipe& pipe);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TChunkPipe& m_pipe;
    QByteArray m_chunk; // the chunk being read, from m_offset on
    qsizetype m_offset = 0;
    bool m_ended = false;
};
