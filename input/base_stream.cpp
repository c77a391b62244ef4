#include "base_stream.h"

#include <array>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

constexpr std::array<uint8_t, 256> make_base_codes()
{
    std::array<uint8_t, 256> codes{};
    for (auto& code : codes) code = BASE_SKIP;
    codes['A'] = codes['a'] = 0;
    codes['C'] = codes['c'] = 1;
    codes['G'] = codes['g'] = 2;
    codes['T'] = codes['t'] = 3;
    return codes;
}

constexpr std::array<uint8_t, 256> BASE_CODE_OF_BYTE = make_base_codes();

// 64 KiB blocks: large enough that a read call is rare, small enough to stay
// in the second-level cache together with the frame buffers.
constexpr size_t BLOCK_SIZE = 1 << 16;
uint8_t raw_block[BLOCK_SIZE];
uint8_t base_block[BLOCK_SIZE];
int read_error = 0;

} // namespace

BaseStream base_stream;

size_t filter_bases(const uint8_t* bytes, size_t length, uint8_t* bases)
{
    size_t count = 0, i = 0;
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    // Sixteen bytes that are all bases, as in the lines of a sequence file,
    // are coded at once: with the case bit cleared they are A, C, G or T, and
    // bits 1-2 of the byte XOR bits 2-3 give the code in either case
    // (A 0x41, C 0x43, G 0x47, T 0x54). Other runs take the loop below.
    const __m128i case_bit = _mm_set1_epi8(0x20), two_bits = _mm_set1_epi8(3);
    const __m128i a = _mm_set1_epi8('A'), c = _mm_set1_epi8('C'), g = _mm_set1_epi8('G'), t = _mm_set1_epi8('T');
    for (; i + 16 <= length; i += 16) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i upper = _mm_andnot_si128(case_bit, raw);
        const __m128i is_base = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(upper, a), _mm_cmpeq_epi8(upper, c)),
                                             _mm_or_si128(_mm_cmpeq_epi8(upper, g), _mm_cmpeq_epi8(upper, t)));
        if (_mm_movemask_epi8(is_base) == 0xFFFF) {
            const __m128i code = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(raw, 1), _mm_srli_epi16(raw, 2)), two_bits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bases + count), code);
            count += 16;
            continue;
        }
        for (size_t j = i; j < i + 16; ++j) {
            const uint8_t code = BASE_CODE_OF_BYTE[bytes[j]];
            bases[count] = code;
            count += code != BASE_SKIP;
        }
    }
#endif
    // Branch-free: every code is stored, but the output position only moves
    // on for a base, so the next store overwrites a skipped byte's code.
    for (; i < length; ++i) {
        const uint8_t code = BASE_CODE_OF_BYTE[bytes[i]];
        bases[count] = code;
        count += code != BASE_SKIP;
    }
    return count;
}

void start_base_stream(FILE* input)
{
    base_stream = BaseStream{input, base_block, base_block};
    read_error = 0;
}

bool refill_base_stream()
{
    size_t got = fread(raw_block, 1, BLOCK_SIZE, base_stream.input);
    if (got == 0) {
        if (ferror(base_stream.input)) read_error = errno != 0 ? errno : EIO;
        return false;
    }
    base_stream.next = base_block;
    base_stream.end = base_block + filter_bases(raw_block, got, base_block);
    return true;
}

int base_stream_error() { return read_error; }
