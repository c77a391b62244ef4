#include "codon_marks.h"

#include <algorithm>
#include <cstring>

#include "genetic_code.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#define ORFWEIGH_SSE2_MARKS 1
#endif

void fill_codon_meaning(const CodonPair pairs[CODON_CODE_COUNT], CodonMeaning& meaning)
{
    // Any code from 64 on has an unknown base (or is padding): X, no mark.
    const CodonPair& unknown = pairs[codon_code(BASE_UNKNOWN, BASE_A, BASE_A)];
    memset(meaning.forward, unknown.forward, sizeof meaning.forward);
    memset(meaning.reverse, unknown.reverse, sizeof meaning.reverse);
    memset(meaning.marks, 0, sizeof meaning.marks);
    memset(meaning.code_count, 0, sizeof meaning.code_count);
    memset(meaning.start_codon, NO_CODON, sizeof meaning.start_codon);
    for (unsigned code = 0; code < 64; ++code) {
        const CodonPair& pair = pairs[codon_code_of_short(code)];
        meaning.forward[code] = pair.forward;
        meaning.reverse[code] = pair.reverse;
        const bool is[MARK_KINDS] = {pair.forward == '*', pair.reverse == '*', is_start_letter(pair.forward),
                                     is_start_letter(pair.reverse)};
        // Every codon is read forward by some code, so this names every
        // start letter's codon.
        if (is[FORWARD_START])
            meaning.start_codon[static_cast<unsigned char>(pair.forward)] = static_cast<uint8_t>(code);
        for (unsigned kind = 0; kind < MARK_KINDS; ++kind) {
            if (!is[kind]) continue;
            meaning.marks[code] |= static_cast<uint8_t>(1u << kind);
            meaning.codes[kind][meaning.code_count[kind]++] = static_cast<uint8_t>(code);
        }
    }
}

namespace {

// The codes of bases[0 .. count) and the padding up to the next word, one
// base at a time.
void code_bases_portable(const uint8_t* bases, uint32_t count, unsigned codon, uint8_t* codes)
{
    unsigned before2 = codon >> 3 & 7, before1 = codon & 7;
    for (uint32_t i = 0; i < count; ++i) {
        codes[i] = short_codon_code(before2, before1, bases[i]);
        before2 = before1;
        before1 = bases[i];
    }
}

void pad_codes(uint8_t* codes, uint32_t count)
{
    const uint32_t padded = (count + 63) / 64 * 64;
    memset(codes + count, NO_CODON, padded - count);
}

void mark_words_portable(const CodonMeaning& meaning, const uint8_t* codes, uint32_t words, MarkedSpan& span)
{
    for (uint32_t w = 0; w < words; ++w) {
        uint64_t bits[MARK_KINDS] = {};
        for (unsigned i = 0; i < 64; ++i) {
            const unsigned marks = meaning.marks[codes[64 * w + i]];
            for (unsigned kind = 0; kind < MARK_KINDS; ++kind) bits[kind] |= uint64_t{marks >> kind & 1} << i;
        }
        for (unsigned kind = 0; kind < MARK_KINDS; ++kind) span.marks[kind][w] = bits[kind];
    }
}

#ifdef ORFWEIGH_SSE2_MARKS

// The three bases of sixteen codons: a = bases[i - 2], b = bases[i - 1],
// c = bases[i], for i = third .. third + 15.
struct SixteenCodons {
    __m128i a, b, c;
};

inline SixteenCodons load_codons(const uint8_t* third)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(third - 2)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(third - 1)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(third))};
}

// a << 4 | b << 2 | c in each byte. Base codes are at most 4, so the 16-bit
// shifts never carry a bit into the next byte.
inline __m128i join_bases(__m128i a, __m128i b, __m128i c)
{
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(a, 4), _mm_slli_epi16(b, 2)), c);
}

// Sixteen codes at once: codes[i] from bases[i - 2], bases[i - 1], bases[i].
inline __m128i code_sixteen(const uint8_t* third)
{
    const SixteenCodons codons = load_codons(third);
    const __m128i three = _mm_set1_epi8(3), four = _mm_set1_epi8(4);
    const __m128i known = join_bases(_mm_and_si128(codons.a, three), _mm_and_si128(codons.b, three),
                                     _mm_and_si128(codons.c, three));
    const __m128i unknown =
        _mm_slli_epi16(_mm_and_si128(_mm_or_si128(_mm_or_si128(codons.a, codons.b), codons.c), four), 4);
    return _mm_or_si128(known, unknown);
}

// The same where bases[i - 2 .. i] are all known (0-3): fewer steps.
inline __m128i known_code_sixteen(const uint8_t* third)
{
    const SixteenCodons codons = load_codons(third);
    return join_bases(codons.a, codons.b, codons.c);
}

// Bit i set where code i is one of the first N of `values`.
template <unsigned N>
inline uint64_t matches(__m128i codes, const __m128i* values)
{
    __m128i hit = _mm_cmpeq_epi8(codes, values[0]);
    for (unsigned k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(codes, values[k]));
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
}

// The marks of `words` words of codes, comparing each code with STOPS codes
// of each stop kind and STARTS codes of each start kind (a kind with fewer
// repeats its first code, one with none compares with NO_CODON).
constexpr unsigned MOST_STOPS = 4, MOST_STARTS = 8;
template <unsigned STOPS, unsigned STARTS>
void mark_words(const CodonMeaning& meaning, const uint8_t* codes, uint32_t words, MarkedSpan& span)
{
    __m128i values[MARK_KINDS][MOST_STARTS];
    for (unsigned kind = 0; kind < MARK_KINDS; ++kind) {
        const unsigned count = meaning.code_count[kind];
        for (unsigned k = 0; k < MOST_STARTS; ++k)
            values[kind][k] = _mm_set1_epi8(static_cast<char>(count == 0 ? NO_CODON : meaning.codes[kind][k < count ? k : 0]));
    }
    // Each sixteen codes give a 16-bit piece of each word (x86 is little-endian).
    for (uint32_t w = 0; w < words; ++w) {
        for (unsigned quarter = 0; quarter < 4; ++quarter) {
            const __m128i sixteen = _mm_load_si128(reinterpret_cast<const __m128i*>(codes + 64 * w + 16 * quarter));
            const uint16_t pieces[MARK_KINDS] = {
                static_cast<uint16_t>(matches<STOPS>(sixteen, values[FORWARD_STOP])),
                static_cast<uint16_t>(matches<STOPS>(sixteen, values[REVERSE_STOP])),
                static_cast<uint16_t>(matches<STARTS>(sixteen, values[FORWARD_START])),
                static_cast<uint16_t>(matches<STARTS>(sixteen, values[REVERSE_START]))};
            for (unsigned kind = 0; kind < MARK_KINDS; ++kind)
                memcpy(reinterpret_cast<uint16_t*>(&span.marks[kind][w]) + quarter, &pieces[kind], 2);
        }
    }
}

template <unsigned STOPS>
void mark_words_for_starts(unsigned starts, const CodonMeaning& meaning, const uint8_t* codes, uint32_t words,
                           MarkedSpan& span)
{
    switch (starts) {
    case 0:
    case 1: mark_words<STOPS, 1>(meaning, codes, words, span); break;
    case 2: mark_words<STOPS, 2>(meaning, codes, words, span); break;
    case 3: mark_words<STOPS, 3>(meaning, codes, words, span); break;
    case 4: mark_words<STOPS, 4>(meaning, codes, words, span); break;
    default: mark_words<STOPS, MOST_STARTS>(meaning, codes, words, span); break;
    }
}

#endif

} // namespace

// The word after the last one reads as no marks.
static void clear_word_after(MarkedSpan& span, uint32_t count)
{
    for (unsigned kind = 0; kind < MARK_KINDS; ++kind) span.marks[kind][(count + 63) / 64] = 0;
}

void mark_codons_portable(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                          MarkedSpan& span)
{
    code_bases_portable(bases, count, codon, span.codes);
    pad_codes(span.codes, count);
    mark_words_portable(meaning, span.codes, (count + 63) / 64, span);
    clear_word_after(span, count);
}

void mark_codons(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                 MarkedSpan& span)
{
#ifdef ORFWEIGH_SSE2_MARKS
    uint8_t* codes = span.codes;
    // The first two codes need the bases before this span; the vector loop
    // reads bases[i - 2 .. i + 16) and so stays within bases[0 .. count).
    const uint32_t head = count < 2 ? count : 2;
    code_bases_portable(bases, head, codon, codes);
    // Most spans hold known bases only: their codes take fewer steps. Bit 2
    // of any base read marks an unknown one; then the span's codes are made
    // again the long way.
    uint32_t i = head;
    __m128i seen = _mm_set1_epi8(static_cast<char>(head == 2 ? bases[0] | bases[1] : 0));
    for (; i + 16 <= count; i += 16) {
        seen = _mm_or_si128(seen, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bases + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), known_code_sixteen(bases + i));
    }
    if (_mm_movemask_epi8(_mm_slli_epi16(seen, 5)) != 0)
        for (i = head; i + 16 <= count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i), code_sixteen(bases + i));
    for (; i < count; ++i) codes[i] = short_codon_code(bases[i - 2], bases[i - 1], bases[i]);
    pad_codes(codes, count);

    // Genetic codes have at most four stop codons and eight start codons; a
    // table with more is marked one code at a time.
    const uint32_t words = (count + 63) / 64;
    clear_word_after(span, count);
    const unsigned stops = std::max(meaning.code_count[FORWARD_STOP], meaning.code_count[REVERSE_STOP]);
    const unsigned starts = std::max(meaning.code_count[FORWARD_START], meaning.code_count[REVERSE_START]);
    if (stops > MOST_STOPS || starts > MOST_STARTS) {
        mark_words_portable(meaning, codes, words, span);
        return;
    }
    switch (stops) {
    case 0:
    case 1: mark_words_for_starts<1>(starts, meaning, codes, words, span); break;
    case 2: mark_words_for_starts<2>(starts, meaning, codes, words, span); break;
    case 3: mark_words_for_starts<3>(starts, meaning, codes, words, span); break;
    default: mark_words_for_starts<4>(starts, meaning, codes, words, span); break;
    }
#else
    mark_codons_portable(meaning, bases, count, codon, span);
#endif
}
