/*
 * Runs the Blowfish rounds on a key schedule computed by OpenSSL, with CBC loops that hold the
 * chain in local variables. DecryptCbc works in stages: the vector lanes chosen for the object,
 * then eight blocks at a time, then single blocks, and last the base class's residual step. The
 * stages hand over through FChainValue or the local chain halves, so their order and the
 * write-back at the end matter.
 */
#include "crypto/TBlowfish.h"

#include "crypto/BlowfishLanes.h"

#include <QtEndian>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>
#include <type_traits>
#include <utility>

// ScheduleKey copies a BF_KEY bytewise into Schedule, which needs both to have the same size and
// word type.
static_assert(sizeof(BF_KEY) == sizeof(TBlowfish::Schedule));
static_assert(std::is_same_v<BF_LONG, quint32>);

namespace {

using Schedule = TBlowfish::Schedule;

inline quint32 F(const Schedule& k, quint32 x) {
    // The sums wrap modulo 2^32, and the order add, XOR, add is part of the cipher. For x =
    // 0x01020304 the entries are S[0][1], S[1][2], S[2][3] and S[3][4].
    return ((k.S[0][x >> 24] + k.S[1][(x >> 16) & 0xFF]) ^ k.S[2][(x >> 8) & 0xFF]) + k.S[3][x & 0xFF];
}

inline void Encipher(const Schedule& k, quint32& l, quint32& r) {
    l ^= k.P[0];
    // Two rounds a pass, with l and r trading roles, so no swap is needed between rounds; the one
    // at the end puts the halves in output order.
    for (int i = 1; i <= 16; i += 2) {
        r ^= F(k, l) ^ k.P[i];
        l ^= F(k, r) ^ k.P[i + 1];
    }
    r ^= k.P[17];
    std::swap(l, r);
}

// N independent blocks round by round, so their table look-ups overlap.
template <int N> inline void Decipher(const Schedule& k, quint32 (&l)[N], quint32 (&r)[N]) {
    // Undoes Encipher by the same steps with the P entries taken from 17 down to 0.
    for (int j = 0; j < N; ++j)
        l[j] ^= k.P[17];
    for (int i = 16; i >= 1; i -= 2) {
        for (int j = 0; j < N; ++j)
            r[j] ^= F(k, l[j]) ^ k.P[i];
        for (int j = 0; j < N; ++j)
            l[j] ^= F(k, r[j]) ^ k.P[i - 1];
    }
    for (int j = 0; j < N; ++j) {
        r[j] ^= k.P[0];
        std::swap(l[j], r[j]);
    }
}

inline quint32 Load(const quint8* p) {
    return qFromBigEndian<quint32>(p);
}
inline void Store(quint32 v, quint8* p) {
    qToBigEndian(v, p);
}

} // namespace

TBlowfish::TBlowfish() : FLanes(WidestBlowfishLanes()) {}

TBlowfish::~TBlowfish() {
    OPENSSL_cleanse(&FKey, sizeof FKey);
}

void TBlowfish::ScheduleKey(const void* key, qsizetype length) {
    if (length < 1 || length > MaxKeySize() / 8)
        throw ECipherError(QStringLiteral("Invalid key size"));
    BF_KEY schedule;
    BF_set_key(&schedule, int(length), static_cast<const unsigned char*>(key));
    std::memcpy(&FKey, &schedule, sizeof FKey);
    // The expanded schedule is as secret as the key, so the stack copy is erased.
    OPENSSL_cleanse(&schedule, sizeof schedule);
}

void TBlowfish::EncryptBlock(const void* input, void* output) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    quint32 l = Load(in), r = Load(in + 4);
    Encipher(FKey, l, r);
    Store(l, out);
    Store(r, out + 4);
}

void TBlowfish::DecryptBlock(const void* input, void* output) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    quint32 l[1] = {Load(in)}, r[1] = {Load(in + 4)};
    Decipher<1>(FKey, l, r);
    Store(l[0], out);
    Store(r[0], out + 4);
}

void TBlowfish::EncryptCbc(const void* input, void* output, qsizetype length) {
    RequireKey();
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    quint32 cl = Load(FChainValue.data()), cr = Load(FChainValue.data() + 4);
    for (; length >= 8; length -= 8, in += 8, out += 8) {
        cl ^= Load(in);
        cr ^= Load(in + 4);
        Encipher(FKey, cl, cr);
        Store(cl, out);
        Store(cr, out + 4);
    }
    // Must precede the residual step, which encrypts FChainValue and not the local halves.
    Store(cl, FChainValue.data());
    Store(cr, FChainValue.data() + 4);
    CbcResidualBlock(in, out, length);
}

void TBlowfish::DecryptCbc(const void* input, void* output, qsizetype length) {
    RequireKey();
    constexpr int Lanes = 8;
    auto* in = static_cast<const quint8*>(input);
    auto* out = static_cast<quint8*>(output);
    // The result is the number of bytes handled, possibly 0; the loops below finish the rest. The
    // chain halves are loaded only afterwards, because this call is given FChainValue to work on.
    if (const qsizetype done = DecryptCbcLanes(FLanes, FKey, in, out, length, FChainValue.data())) {
        in += done;
        out += done;
        length -= done;
    }
    quint32 cl = Load(FChainValue.data()), cr = Load(FChainValue.data() + 4);
    // When the lanes take nothing, 100 bytes make one pass of 64, four single blocks and a
    // residual of 4 bytes.
    for (; length >= 8 * Lanes; length -= 8 * Lanes, in += 8 * Lanes, out += 8 * Lanes) {
        quint32 l[Lanes], r[Lanes], prevL[Lanes], prevR[Lanes];
        // All eight cipher blocks are loaded before a plain block is stored, as decrypting in
        // place requires. Block j is later XORed with cipher block j - 1, and block 0 with the
        // chain value carried in.
        for (int j = 0; j < Lanes; ++j) {
            prevL[j] = cl;
            prevR[j] = cr;
            cl = l[j] = Load(in + 8 * j);
            cr = r[j] = Load(in + 8 * j + 4);
        }
        Decipher<Lanes>(FKey, l, r);
        for (int j = 0; j < Lanes; ++j) {
            Store(l[j] ^ prevL[j], out + 8 * j);
            Store(r[j] ^ prevR[j], out + 8 * j + 4);
        }
    }
    for (; length >= 8; length -= 8, in += 8, out += 8) {
        quint32 l[1] = {Load(in)}, r[1] = {Load(in + 4)};
        // Decipher overwrites l and r, so the cipher halves are kept for the next block.
        const quint32 nextL = l[0], nextR = r[0];
        Decipher<1>(FKey, l, r);
        Store(l[0] ^ cl, out);
        Store(r[0] ^ cr, out + 4);
        cl = nextL;
        cr = nextR;
    }
    Store(cl, FChainValue.data());
    Store(cr, FChainValue.data() + 4);
    CbcResidualBlock(in, out, length);
}

void TBlowfish::UseLanes(TBlowfishLanes lanes) {
    if (!CpuRunsBlowfishLanes(lanes))
        throw ECipherError(
            QStringLiteral("This processor lacks the vector instructions of the Blowfish lanes asked for"));
    FLanes = lanes;
}

void TBlowfish::Wipe() {
    std::memset(&FKey, 0xFF, sizeof FKey);
    OPENSSL_cleanse(&FKey, sizeof FKey);
    // Also clears the initialised flag, so later block calls throw in RequireKey instead of
    // running on an erased schedule.
    TBlockCipher64::Wipe();
}
