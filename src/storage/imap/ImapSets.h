#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <optional>
#include <utility>

// Sequence sets and UID sets (RFC 3501 section 9, sequence-set), without "*".

// The ranges of a set such as "41,43:116,118", each low to high; nothing when it is malformed.
std::optional<QList<std::pair<quint32, quint32>>> ParseSequenceSet(QByteArrayView set);

// Ascending "3:5,9" sets of the numbers, each shorter than mostBytes where one range allows.
QByteArrayList CompactSequenceSets(QList<quint32> numbers, qsizetype mostBytes);
