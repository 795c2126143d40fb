#pragma once

#include "crypto/TBlowfish.h"

// Blowfish CBC decryption of many blocks side by side in vector registers: TBlowfish's own rounds
// on the same key schedule, one block per 32-bit lane, the S-box look-ups gathered. CBC
// decryption deciphers every block independently, so only the chaining XOR links them.
enum class TBlowfishLanes : int {
    blScalar, // none: TBlowfish's own loop does it all
    blAvx2,   // 8 blocks per register, 32 per step
    blAvx512  // 16 blocks per register, 64 per step
};

// Whether this CPU (and the system) runs the lanes; the scalar ones always run.
bool CpuRunsBlowfishLanes(TBlowfishLanes lanes);
// The widest lanes the CPU runs, found once per process.
TBlowfishLanes WidestBlowfishLanes();

// Decrypts the leading whole steps of `length` bytes in CBC mode and returns how many bytes that
// was; `chain` (8 bytes) holds the chain value before and after. The caller does the rest. The
// lanes must be ones the CPU runs; input and output may be the same buffer.
qsizetype DecryptCbcLanes(TBlowfishLanes lanes, const TBlowfish::Schedule& key, const quint8* in, quint8* out,
                          qsizetype length, quint8* chain);
