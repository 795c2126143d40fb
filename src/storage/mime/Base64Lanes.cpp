#include "storage/mime/Base64Lanes.h"

// Only x86-64 has lanes here; the function carries its own target, so the rest of the build
// keeps the baseline instruction set and the CPU is asked at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define STOWBOX_BASE64_LANES 1
#include <immintrin.h>
// GCC 12 takes the deliberately undefined first operand inside its AVX-512 intrinsics for a
// variable used uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#ifdef STOWBOX_BASE64_LANES

bool CpuRunsBase64Lanes() {
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return runs;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void DecodeBase64Lanes(const quint8*& text,
                                                                              const quint8* end, char*& out) {
    // Six-bit values of ASCII 0 to 127, 0x80 for everything outside the alphabet.
    alignas(64) static constexpr quint8 Values[128] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 62,   0x80, 0x80, 0x80, 63,
        52,   53,   54,   55,   56,   57,   58,   59,   60,   61,   0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,
        15,   16,   17,   18,   19,   20,   21,   22,   23,   24,   25,   0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 26,   27,   28,   29,   30,   31,   32,   33,   34,   35,   36,   37,   38,   39,   40,
        41,   42,   43,   44,   45,   46,   47,   48,   49,   50,   51,   0x80, 0x80, 0x80, 0x80, 0x80};
    // Each 32-bit lane ends up holding one group's 24 bits; its three bytes, most significant
    // first, are gathered to the front.
    alignas(64) static constexpr quint8 Order[64] = {
        2,  1,  0,  6,  5,  4,  10, 9,  8,  14, 13, 12, 18, 17, 16, 22, 21, 20, 26, 25, 24, 30,
        29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48, 54, 53, 52, 58, 57,
        56, 62, 61, 60, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const __m512i low = _mm512_load_si512(Values), high = _mm512_load_si512(Values + 64);
    const __m512i order = _mm512_load_si512(Order);
    const __m512i pairs = _mm512_set1_epi32(0x01400140), quads = _mm512_set1_epi32(0x00011000);
    for (;;) {
        while (text < end && (*text == '\r' || *text == '\n'))
            ++text;
        if (end - text < 64)
            return;
        const __m512i chars = _mm512_loadu_si512(text);
        const __m512i values = _mm512_permutex2var_epi8(low, chars, high);
        // A character above 127 or outside the alphabet has its top bit set here; the groups
        // before the first of them are decoded.
        const quint64 foreign = _mm512_movepi8_mask(_mm512_or_si512(values, chars));
        const int groups = foreign ? __builtin_ctzll(foreign) / 4 : 16;
        const __m512i bits = _mm512_madd_epi16(_mm512_maddubs_epi16(values, pairs), quads);
        _mm512_mask_storeu_epi8(out, (quint64(1) << 3 * groups) - 1, _mm512_permutexvar_epi8(order, bits));
        text += 4 * groups;
        out += 3 * groups;
        // Only a line end between groups lets the lanes go on.
        if (foreign && (__builtin_ctzll(foreign) % 4 != 0 || (*text != '\r' && *text != '\n')))
            return;
    }
}
#else

bool CpuRunsBase64Lanes() {
    return false;
}

void DecodeBase64Lanes(const quint8*&, const quint8*, char*&) {}

#endif
