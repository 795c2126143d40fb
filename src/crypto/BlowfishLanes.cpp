/*
 * Decrypts Blowfish CBC data many blocks at a time with AVX-512 or AVX2. WidestBlowfishLanes
 * chooses the width once per process, and DecryptCbcLanes sends the data to the matching template.
 * Each step loads ciphertext, sorts the block halves into a register of lefts and one of rights,
 * runs the sixteen rounds on all lanes, pairs the halves again and XORs in the preceding
 * ciphertext. The chain value is read at the start and written back at the end, so a caller can go
 * on with the remaining bytes.
 */
#include "crypto/BlowfishLanes.h"

#include <QFile>

#include <cstring>

// Only x86-64 has lanes here; each vector function carries its own target, so the rest of the
// build keeps the baseline instruction set and the CPU is asked at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STOWBOX_BLOWFISH_LANES 1
#include <immintrin.h>
// GCC 12 takes the deliberately undefined first operand inside its AVX-512 intrinsics for a
// variable used uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace {

using Schedule = TBlowfish::Schedule;

#ifdef STOWBOX_BLOWFISH_LANES

// avx512bw is there for the byte shuffle that swaps the byte order; CpuRunsBlowfishLanes must test
// the same features as these targets.
#define AVX512_TARGET __attribute__((target("avx512f,avx512bw")))
#define AVX2_TARGET __attribute__((target("avx2")))

// ---- AVX-512: 16 blocks per register, `Groups` registers in flight so the gathers overlap.

AVX512_TARGET inline __m512i F16(const Schedule& k, __m512i x) {
    // The round function on sixteen lanes: ((S0[a] + S1[b]) ^ S2[c]) + S3[d], the sums modulo
    // 2^32. A lane of 0x01020304 looks up entries 1, 2, 3 and 4. The top byte needs no mask, as
    // the logical shift fills with zeros.
    const __m512i low = _mm512_set1_epi32(0xFF);
    const __m512i a = _mm512_srli_epi32(x, 24);
    const __m512i b = _mm512_and_si512(_mm512_srli_epi32(x, 16), low);
    const __m512i c = _mm512_and_si512(_mm512_srli_epi32(x, 8), low);
    const __m512i d = _mm512_and_si512(x, low);
    __m512i s = _mm512_add_epi32(_mm512_i32gather_epi32(a, k.S[0], 4), _mm512_i32gather_epi32(b, k.S[1], 4));
    s = _mm512_xor_si512(s, _mm512_i32gather_epi32(c, k.S[2], 4));
    return _mm512_add_epi32(s, _mm512_i32gather_epi32(d, k.S[3], 4));
}

template <int Groups>
AVX512_TARGET qsizetype DecryptCbc16(const Schedule& k, const quint8* in, quint8* out, qsizetype length,
                                     quint8* chain) {
    // Two 64-byte registers of 8 blocks make one group. With Groups = 4 a step is 512 bytes, so
    // 1304 bytes give two steps, 1024 bytes, and leave 280 to the caller.
    constexpr qsizetype Step = 128 * Groups;
    // Each 32-bit half is big-endian.
    const __m512i swap = _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
    // Indices 0 to 15 pick from the first register and 16 to 31 from the second, so lane n of the
    // result is the left half of block n.
    const __m512i lefts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i rights = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    // Undoes that sorting: left 0, right 0, left 1, right 1 and so on, for blocks 0 to 7 here and
    // 8 to 15 below.
    const __m512i firstPairs = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i lastPairs = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    quint64 chainBytes;
    std::memcpy(&chainBytes, chain, 8);
    // The ciphertext block before the next one, in the top 64 bits.
    __m512i previous = _mm512_set1_epi64(qint64(chainBytes));
    qsizetype done = 0;
    for (; length - done >= Step; done += Step) {
        __m512i c0[Groups], c1[Groups], l[Groups], r[Groups];
        // All ciphertext of the step is in registers before anything is stored, which lets in and
        // out be the same buffer.
        for (int g = 0; g < Groups; ++g) {
            c0[g] = _mm512_loadu_si512(in + done + 128 * g);
            c1[g] = _mm512_loadu_si512(in + done + 128 * g + 64);
            const __m512i w0 = _mm512_shuffle_epi8(c0[g], swap), w1 = _mm512_shuffle_epi8(c1[g], swap);
            l[g] =
                _mm512_xor_si512(_mm512_permutex2var_epi32(w0, lefts, w1), _mm512_set1_epi32(int(k.P[17])));
            r[g] = _mm512_permutex2var_epi32(w0, rights, w1);
        }
        // Decryption takes the subkeys backwards, from P[17] above to P[0] below. Each pass does
        // two rounds, the halves changing roles instead of being swapped; l needs the finished r
        // of its group, so the two inner loops must stay in this order.
        for (int i = 16; i >= 1; i -= 2) {
            for (int g = 0; g < Groups; ++g)
                r[g] = _mm512_xor_si512(r[g], _mm512_xor_si512(F16(k, l[g]), _mm512_set1_epi32(int(k.P[i]))));
            for (int g = 0; g < Groups; ++g)
                l[g] = _mm512_xor_si512(l[g],
                                        _mm512_xor_si512(F16(k, r[g]), _mm512_set1_epi32(int(k.P[i - 1]))));
        }
        for (int g = 0; g < Groups; ++g) {
            // The halves swap places on the way out.
            const __m512i outLeft = _mm512_xor_si512(r[g], _mm512_set1_epi32(int(k.P[0])));
            // Shifts the register pair by seven blocks: block 7 of previous comes first, then
            // blocks 0 to 6 of c0, so each block lines up with the ciphertext before it.
            const __m512i p0 = _mm512_alignr_epi64(c0[g], previous, 7);
            const __m512i p1 = _mm512_alignr_epi64(c1[g], c0[g], 7);
            const __m512i o0 =
                _mm512_shuffle_epi8(_mm512_permutex2var_epi32(outLeft, firstPairs, l[g]), swap);
            const __m512i o1 = _mm512_shuffle_epi8(_mm512_permutex2var_epi32(outLeft, lastPairs, l[g]), swap);
            _mm512_storeu_si512(out + done + 128 * g, _mm512_xor_si512(o0, p0));
            _mm512_storeu_si512(out + done + 128 * g + 64, _mm512_xor_si512(o1, p1));
            previous = c1[g];
        }
    }
    alignas(64) quint8 last[64];
    _mm512_store_si512(last, previous);
    // Bytes 56 to 63 are the last ciphertext block read. If no full step ran, they still hold the
    // incoming chain value, which set1 put in every position.
    std::memcpy(chain, last + 56, 8);
    return done;
}

// ---- AVX2: 8 blocks per register.

AVX2_TARGET inline __m256i F8(const Schedule& k, __m256i x) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i a = _mm256_srli_epi32(x, 24);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(x, 16), low);
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(x, 8), low);
    const __m256i d = _mm256_and_si256(x, low);
    auto box = [&](int n) { return reinterpret_cast<const int*>(k.S[n]); };
    // The AVX2 gather takes the table before the indices, the reverse of the AVX-512 one; scale 4
    // makes an index step over 32-bit entries.
    __m256i s = _mm256_add_epi32(_mm256_i32gather_epi32(box(0), a, 4), _mm256_i32gather_epi32(box(1), b, 4));
    s = _mm256_xor_si256(s, _mm256_i32gather_epi32(box(2), c, 4));
    return _mm256_add_epi32(s, _mm256_i32gather_epi32(box(3), d, 4));
}

template <int Groups>
AVX2_TARGET qsizetype DecryptCbc8(const Schedule& k, const quint8* in, quint8* out, qsizetype length,
                                  quint8* chain) {
    constexpr qsizetype Step = 64 * Groups;
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                          6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // Four blocks' halves gathered to [lefts | rights], and back.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i join = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    quint64 chainBytes;
    std::memcpy(&chainBytes, chain, 8);
    // The ciphertext block before the next one, in the low 64 bits.
    __m256i previous = _mm256_set1_epi64x(qint64(chainBytes));
    qsizetype done = 0;
    for (; length - done >= Step; done += Step) {
        __m256i c0[Groups], c1[Groups], l[Groups], r[Groups];
        for (int g = 0; g < Groups; ++g) {
            c0[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done + 64 * g));
            c1[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done + 64 * g + 32));
            const __m256i w0 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(c0[g], swap), split);
            const __m256i w1 = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(c1[g], swap), split);
            // 0x20 joins the low 128-bit halves of both registers, the lefts of blocks 0 to 7;
            // 0x31 joins the high halves, the rights.
            l[g] = _mm256_xor_si256(_mm256_permute2x128_si256(w0, w1, 0x20), _mm256_set1_epi32(int(k.P[17])));
            r[g] = _mm256_permute2x128_si256(w0, w1, 0x31);
        }
        for (int i = 16; i >= 1; i -= 2) {
            for (int g = 0; g < Groups; ++g)
                r[g] = _mm256_xor_si256(r[g], _mm256_xor_si256(F8(k, l[g]), _mm256_set1_epi32(int(k.P[i]))));
            for (int g = 0; g < Groups; ++g)
                l[g] =
                    _mm256_xor_si256(l[g], _mm256_xor_si256(F8(k, r[g]), _mm256_set1_epi32(int(k.P[i - 1]))));
        }
        for (int g = 0; g < Groups; ++g) {
            const __m256i outLeft = _mm256_xor_si256(r[g], _mm256_set1_epi32(int(k.P[0])));
            // Each block's predecessor: rotate by one block, the first from the step before.
            const __m256i turned0 = _mm256_permute4x64_epi64(c0[g], _MM_SHUFFLE(2, 1, 0, 3));
            const __m256i turned1 = _mm256_permute4x64_epi64(c1[g], _MM_SHUFFLE(2, 1, 0, 3));
            // Mask 0x03 replaces the lowest 64 bits. turned0 holds blocks 3, 0, 1, 2 of c0, so p0
            // becomes previous, 0, 1, 2, and p1 gets block 3 of c0 in front.
            const __m256i p0 = _mm256_blend_epi32(turned0, previous, 0x03);
            const __m256i p1 = _mm256_blend_epi32(turned1, turned0, 0x03);
            const __m256i o0 = _mm256_shuffle_epi8(
                _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outLeft, l[g], 0x20), join), swap);
            const __m256i o1 = _mm256_shuffle_epi8(
                _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(outLeft, l[g], 0x31), join), swap);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + 64 * g), _mm256_xor_si256(o0, p0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done + 64 * g + 32),
                                _mm256_xor_si256(o1, p1));
            // The rotation has put the last ciphertext block in the low 64 bits, where the next
            // blend and the final copy to chain expect it.
            previous = turned1;
        }
    }
    alignas(32) quint8 last[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), previous);
    std::memcpy(chain, last, 8);
    return done;
}

#endif

} // namespace

bool CpuRunsBlowfishLanes(TBlowfishLanes lanes) {
    switch (lanes) {
    case TBlowfishLanes::blScalar:
        return true;
#ifdef STOWBOX_BLOWFISH_LANES
    case TBlowfishLanes::blAvx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case TBlowfishLanes::blAvx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    default:
        return false;
#endif
    }
    return false;
}

namespace {

// With the microcode fix for gather data sampling, gathers take several times longer and the
// lanes lose to the scalar rounds.
bool GathersSlowedByMicrocode() {
    // A file that is missing or cannot be read counts as not slowed.
    QFile state(QStringLiteral("/sys/devices/system/cpu/vulnerabilities/gather_data_sampling"));
    return state.open(QIODevice::ReadOnly) && state.readLine().startsWith("Mitigation: Microcode");
}

} // namespace

TBlowfishLanes WidestBlowfishLanes() {
    // A local static is initialised once even when several threads call. The microcode check comes
    // first because both widths rely on gathers; the list then tries the wider lanes first.
    static const TBlowfishLanes widest = [] {
        if (GathersSlowedByMicrocode())
            return TBlowfishLanes::blScalar;
        for (auto lanes : {TBlowfishLanes::blAvx512, TBlowfishLanes::blAvx2})
            if (CpuRunsBlowfishLanes(lanes))
                return lanes;
        return TBlowfishLanes::blScalar;
    }();
    return widest;
}

qsizetype DecryptCbcLanes(TBlowfishLanes lanes, const TBlowfish::Schedule& key, const quint8* in, quint8* out,
                          qsizetype length, quint8* chain) {
    switch (lanes) {
#ifdef STOWBOX_BLOWFISH_LANES
    case TBlowfishLanes::blAvx512:
        return DecryptCbc16<4>(key, in, out, length, chain);
    case TBlowfishLanes::blAvx2:
        return DecryptCbc8<4>(key, in, out, length, chain);
#endif
    default:
        // Nothing is decrypted and chain stays as it was, so the whole length is left to the
        // caller; a build without the lanes always ends here.
        return 0;
    }
}
