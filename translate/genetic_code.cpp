#include "genetic_code.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

// One row per first base; in each row the second base runs A, C, G, T in
// groups of four, and the third base A, C, G, T within each group.
const char CODON_RESIDUE[64] = {
    'K', 'N', 'K', 'N', 'T', 'T', 'T', 'T', 'R', 'S', 'R', 'S', 'I', 'I', 'M', 'I', // first A
    'Q', 'H', 'Q', 'H', 'P', 'P', 'P', 'P', 'R', 'R', 'R', 'R', 'L', 'L', 'L', 'L', // first C
    'E', 'D', 'E', 'D', 'A', 'A', 'A', 'A', 'G', 'G', 'G', 'G', 'V', 'V', 'V', 'V', // first G
    '*', 'Y', '*', 'Y', 'S', 'S', 'S', 'S', '*', 'C', 'W', 'C', 'L', 'F', 'L', 'F', // first T
};

namespace {

std::array<CodonPair, 64> make_codon_pairs()
{
    std::array<CodonPair, 64> pairs{};
    for (uint8_t codon = 0; codon < 64; ++codon) {
        const char forward = CODON_RESIDUE[codon];
        const char reverse = CODON_RESIDUE[reverse_complement_codon(codon)];
        pairs[codon] = CodonPair{forward, reverse, forward == '*' || reverse == '*'};
    }
    return pairs;
}

std::array<uint8_t, 64> make_codon_marks()
{
    std::array<uint8_t, 64> marks{};
    const std::array<CodonPair, 64> pairs = make_codon_pairs();
    for (uint8_t codon = 0; codon < 64; ++codon) {
        const CodonPair pair = pairs[codon];
        marks[codon] = static_cast<uint8_t>(
            (pair.forward == '*' ? MARK_FORWARD_STOP : 0) | (pair.reverse == '*' ? MARK_REVERSE_STOP : 0) |
            (pair.forward == 'M' ? MARK_FORWARD_START : 0) | (pair.reverse == 'M' ? MARK_REVERSE_START : 0));
    }
    return marks;
}

constexpr unsigned codon_code(char first, char second, char third)
{
    const auto code = [](char base) { return static_cast<unsigned>(BASE_CODE_OF_BYTE[static_cast<uint8_t>(base)]); };
    return code(first) << 4 | code(second) << 2 | code(third);
}

} // namespace

const std::array<CodonPair, 64> CODON_PAIR = make_codon_pairs();
const std::array<uint8_t, 64> CODON_MARK = make_codon_marks();

void mark_codons(const uint8_t* bases, size_t count, CodonMarks& marks)
{
    size_t i = 0;
    for (size_t word = 0; word < (count + 63) / 64; ++word)
        marks.forward_stop[word] = marks.reverse_stop[word] = marks.forward_start[word] = marks.reverse_start[word] = 0;
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    // Sixteen codons at a time: the codes of the codons ending at 16 bases
    // are compared with the six stop codes (three per strand) and the two
    // codes of an M. The scalar loop below must say the same.
    const auto splat = [](unsigned code) { return _mm_set1_epi8(static_cast<char>(code)); };
    const auto bits = [](__m128i is_code) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(is_code))}; };
    const __m128i stop_taa = splat(codon_code('T', 'A', 'A')), stop_tag = splat(codon_code('T', 'A', 'G')),
                  stop_tga = splat(codon_code('T', 'G', 'A')), stop_tta = splat(codon_code('T', 'T', 'A')),
                  stop_cta = splat(codon_code('C', 'T', 'A')), stop_tca = splat(codon_code('T', 'C', 'A')),
                  start_atg = splat(codon_code('A', 'T', 'G')), start_cat = splat(codon_code('C', 'A', 'T'));
    for (; i + 16 <= count; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bases + i - 2));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bases + i - 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bases + i));
        // Codes are below 4, so 16-bit shifts never carry into the next byte.
        const __m128i codon = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(first, 4), _mm_slli_epi16(second, 2)), third);
        const __m128i forward_stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(codon, stop_taa), _mm_cmpeq_epi8(codon, stop_tag)),
                                                  _mm_cmpeq_epi8(codon, stop_tga));
        const __m128i reverse_stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(codon, stop_tta), _mm_cmpeq_epi8(codon, stop_cta)),
                                                  _mm_cmpeq_epi8(codon, stop_tca));
        const unsigned shift = i % 64;
        marks.forward_stop[i / 64] |= bits(forward_stop) << shift;
        marks.reverse_stop[i / 64] |= bits(reverse_stop) << shift;
        marks.forward_start[i / 64] |= bits(_mm_cmpeq_epi8(codon, start_atg)) << shift;
        marks.reverse_start[i / 64] |= bits(_mm_cmpeq_epi8(codon, start_cat)) << shift;
    }
#endif
    for (; i < count; ++i) {
        const uint64_t mark = CODON_MARK[bases[i - 2] << 4 | bases[i - 1] << 2 | bases[i]];
        const unsigned shift = i % 64;
        marks.forward_stop[i / 64] |= (mark & MARK_FORWARD_STOP) << shift;
        marks.reverse_stop[i / 64] |= (mark & MARK_REVERSE_STOP) >> 1 << shift;
        marks.forward_start[i / 64] |= (mark & MARK_FORWARD_START) >> 2 << shift;
        marks.reverse_start[i / 64] |= (mark & MARK_REVERSE_START) >> 3 << shift;
    }
}

namespace {

// 64 KiB blocks: large enough that a read call is rare, small enough to stay
// in the second-level cache together with the frame buffers.
constexpr size_t BLOCK_SIZE = 1 << 16;
uint8_t raw_block[BLOCK_SIZE];
uint8_t base_block[BASE_HISTORY + BLOCK_SIZE]; // the kept bases, then the new block's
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
    // Move the latest bases to the front, just before the new ones.
    const size_t have = static_cast<size_t>(base_stream.end - base_block);
    const size_t kept = have < BASE_HISTORY ? have : BASE_HISTORY;
    memmove(base_block, base_stream.end - kept, kept);
    base_stream.next = base_block + kept;
    base_stream.end = base_stream.next + filter_bases(raw_block, got, base_block + kept);
    return true;
}

int base_stream_error() { return read_error; }
