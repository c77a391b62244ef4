#include "base_filter.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

constexpr std::array<uint8_t, 256> make_codes(bool sequence)
{
    std::array<uint8_t, 256> codes{};
    for (int byte = 0; byte < 256; ++byte) {
        const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        codes[byte] = sequence && letter ? uint8_t{BASE_UNKNOWN} : BASE_SKIP;
    }
    const char* const letters = sequence ? "ACGTU" : "ACGT";
    for (int i = 0; letters[i] != 0; ++i) {
        const uint8_t code = i < 4 ? static_cast<uint8_t>(i) : 3;
        codes[static_cast<uint8_t>(letters[i])] = code;
        codes[static_cast<uint8_t>(letters[i] | 0x20)] = code;
    }
    return codes;
}

// Letters a translation gives stand for themselves; X for every other one
// (J would read as an M inside a protein: core/codons.h).
constexpr std::array<char, 256> make_residue_letters()
{
    std::array<char, 256> letters{};
    for (int byte = 'A'; byte <= 'Z'; ++byte) letters[byte] = letters[byte | 0x20] = 'X';
    for (const char* residue = "ACDEFGHIKLMNPQRSTVWY"; *residue != 0; ++residue)
        letters[static_cast<uint8_t>(*residue)] = letters[static_cast<uint8_t>(*residue | 0x20)] = *residue;
    letters['*'] = '*';
    return letters;
}

} // namespace

constexpr std::array<char, 256> RESIDUE_LETTERS = make_residue_letters();

// Branch-free, as filter_bases_portable(): a dropped byte's 0 is overwritten.
size_t filter_residues(const uint8_t* bytes, size_t length, char* out)
{
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        const char letter = RESIDUE_LETTERS[bytes[i]];
        out[count] = letter;
        count += letter != 0;
    }
    return count;
}

constexpr std::array<uint8_t, 256> DIALOGUE_BASE_CODES = make_codes(false);
constexpr std::array<uint8_t, 256> SEQUENCE_BASE_CODES = make_codes(true);

// Branch-free: every code is stored, but the output position only moves on
// for a kept byte, so the next store overwrites a skipped byte's code.
size_t filter_bases_portable(const std::array<uint8_t, 256>& table, const uint8_t* bytes, size_t length,
                             uint8_t* out)
{
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t code = table[bytes[i]];
        out[count] = code;
        count += code != BASE_SKIP;
    }
    return count;
}

size_t filter_bases(const std::array<uint8_t, 256>& table, const uint8_t* bytes, size_t length, uint8_t* out)
{
    size_t count = 0, i = 0;
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    // Sixteen bytes are coded at once: with the case bit cleared a base is A,
    // C, G or T, and bits 1-2 of the byte XOR bits 2-3 give its code in either
    // case (A 0x41, C 0x43, G 0x47, T 0x54). All sixteen codes are stored.
    // Where one byte of the sixteen is skipped (a line end, mostly), the codes
    // after it move down one place and fifteen are kept. Otherwise the output
    // moves on over the leading run of bases only; the byte that ends the run
    // goes through the table and the next load starts right after it. A chunk
    // that starts with a non-base (a run of N, say) takes the table for all
    // sixteen bytes.
    const __m128i case_bit = _mm_set1_epi8(0x20), two_bits = _mm_set1_epi8(3);
    const __m128i a = _mm_set1_epi8('A'), c = _mm_set1_epi8('C'), g = _mm_set1_epi8('G'), t = _mm_set1_epi8('T');
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    while (i + 16 <= length) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i upper = _mm_andnot_si128(case_bit, raw);
        const __m128i is_base = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(upper, a), _mm_cmpeq_epi8(upper, c)),
                                             _mm_or_si128(_mm_cmpeq_epi8(upper, g), _mm_cmpeq_epi8(upper, t)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(is_base));
        const __m128i code = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(raw, 1), _mm_srli_epi16(raw, 2)), two_bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), code);
        if (mask == 0xFFFF) {
            count += 16;
            i += 16;
            continue;
        }
        const unsigned run = static_cast<unsigned>(__builtin_ctz(~mask));
        // One skipped byte among bases (a line end, mostly): the codes after
        // it move down one place, and fifteen codes are kept.
        const unsigned gaps = ~mask & 0xFFFF;
        if ((gaps & (gaps - 1)) == 0 && table[bytes[i + run]] == BASE_SKIP) {
            const __m128i before = _mm_cmplt_epi8(lane, _mm_set1_epi8(static_cast<char>(run)));
            const __m128i moved = _mm_srli_si128(code, 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                             _mm_or_si128(_mm_and_si128(before, code), _mm_andnot_si128(before, moved)));
            count += 15;
            i += 16;
            continue;
        }
        if (run == 0) {
            count += filter_bases_portable(table, bytes + i, 16, out + count);
            i += 16;
            continue;
        }
        count += run;
        i += run;
        const uint8_t stop = table[bytes[i++]];
        out[count] = stop;
        count += stop != BASE_SKIP;
    }
#endif
    return count + filter_bases_portable(table, bytes + i, length - i, out + count);
}
