#pragma once

#include "storage/mime/Base64Lanes.h"

#include <QByteArrayView>

// RFC 2045 section 6.8 base64, decoded as it arrives in pieces cut anywhere: CR and LF are
// skipped wherever they stand, so received lines are decoded in place without first being
// copied without their line ends. Any other character outside the alphabet is damage, and so is
// "=" anywhere but in the last group or text after that group. A last group cut short is
// decoded as if padded.
class TBase64StreamDecoder {
public:
    // The most bytes decode() writes for `length` characters.
    static qsizetype MostBytes(qsizetype length) { return (length + 3) / 4 * 3; }

    // Decodes text to out; returns the bytes written, or -1 for damage.
    qsizetype decode(QByteArrayView text, char* out);
    // The characters of an unfinished group, after all text; returns the bytes written (at most
    // two), or -1 for damage.
    qsizetype finish(char* out);
    // Whether whole runs of the alphabet go through the vector lanes (where the CPU has them, the
    // default) or one group at a time, so that each way can be checked against the other.
    void useLanes(bool on) { m_lanes = on && CpuRunsBase64Lanes(); }

private:
    quint32 m_bits = 0;   // the characters of the unfinished group, six bits each
    int m_count = 0;      // how many characters m_bits holds
    int m_padding = 0;    // "=" seen in the unfinished group
    bool m_ended = false; // a padded group was decoded: only line ends may follow
    bool m_lanes = CpuRunsBase64Lanes();
};
