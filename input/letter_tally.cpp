#include "letter_tally.h"

#include <array>

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

namespace {

// Letters of DNA as databases write it: bases, N and X (masked or unknown)
// and the IUPAC ambiguity codes. Every letter but these nine is one of them,
// so the nine mark protein: a record of X or of ambiguity codes is DNA.
constexpr char PROTEIN_ONLY_LETTERS[] = "EFIJLOPQZ";
// Letters that stand for a base or for none: everything else is a residue
// letter in protein.
constexpr char PLAIN_NUCLEOTIDE_LETTERS[] = "ACGTUNX";

enum LetterClass : uint8_t { NOT_LETTER, NUCLEOTIDE_LETTER, AMBIGUOUS_LETTER, PROTEIN_LETTER };

constexpr std::array<uint8_t, 256> make_letter_classes()
{
    std::array<uint8_t, 256> classes{};
    for (int byte = 'A'; byte <= 'Z'; ++byte) classes[byte] = classes[byte | 0x20] = AMBIGUOUS_LETTER;
    for (const char* letter = PLAIN_NUCLEOTIDE_LETTERS; *letter != 0; ++letter)
        classes[static_cast<uint8_t>(*letter)] = classes[static_cast<uint8_t>(*letter | 0x20)] = NUCLEOTIDE_LETTER;
    for (const char* letter = PROTEIN_ONLY_LETTERS; *letter != 0; ++letter)
        classes[static_cast<uint8_t>(*letter)] = classes[static_cast<uint8_t>(*letter | 0x20)] = PROTEIN_LETTER;
    return classes;
}

constexpr std::array<uint8_t, 256> LETTER_CLASS = make_letter_classes();

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
// Ones in the lanes of `bytes` (lowercase) that hold one of `letters`.
__m128i lanes_holding(__m128i bytes, const char* letters)
{
    __m128i found = _mm_setzero_si128();
    for (; *letters != 0; ++letters) found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(*letters | 0x20))));
    return found;
}

// The sum of the ones in each byte of `ones`, by _mm_sad_epu8 in each half
// (no popcnt in baseline x86-64).
uint32_t ones_in(__m128i ones)
{
    const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// LETTER_CLASS of sixteen bytes at once: with the 0x20 bit set, a letter is
// 'a' to 'z'.
LetterTally count_letters(const uint8_t* bytes)
{
    const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i lower = _mm_or_si128(loaded, _mm_set1_epi8(0x20));
    // 'a' to 'z' moved to -128 to -103, below every other byte moved alike.
    const __m128i moved = _mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
    const __m128i letter = _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 - 'a' + 'z' + 1)));
    const __m128i nucleotide = lanes_holding(lower, PLAIN_NUCLEOTIDE_LETTERS);
    const __m128i protein = lanes_holding(lower, PROTEIN_ONLY_LETTERS);
    const __m128i one = _mm_set1_epi8(1);
    return LetterTally{ones_in(_mm_and_si128(letter, one)),
                       ones_in(_mm_and_si128(_mm_andnot_si128(nucleotide, letter), one)),
                       ones_in(_mm_and_si128(protein, one))};
}
#endif

} // namespace

bool looks_like_protein(const LetterTally& tally)
{
    return 2 * tally.other_letters > tally.letters && 10 * tally.protein_letters >= tally.letters;
}

bool looks_like_nucleotide(const LetterTally& tally) { return 10 * tally.other_letters < tally.letters; }

void tally_letters(LetterTally& tally, const uint8_t* bytes, size_t length)
{
    // Counted in locals, a stretch at a time: a stretch of as many bytes as
    // letters are still wanted cannot pass the limit before its last byte.
    // (Counting in the reader itself made every byte wait for the last
    // one's store; with many short records this loop sees every byte.)
    uint32_t letters = tally.letters, other_letters = tally.other_letters, protein_letters = tally.protein_letters;
    size_t i = 0;
    while (i < length && letters < PROTEIN_CHECK_LETTERS) {
        const size_t wanted = PROTEIN_CHECK_LETTERS - letters;
        const size_t end = length - i < wanted ? length : i + wanted;
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
        for (; i + 16 <= end; i += 16) {
            const LetterTally counts = count_letters(bytes + i);
            letters += counts.letters;
            other_letters += counts.other_letters;
            protein_letters += counts.protein_letters;
        }
#endif
        for (; i < end; ++i) {
            const uint8_t letter = LETTER_CLASS[bytes[i]];
            letters += letter != NOT_LETTER;
            other_letters += letter >= AMBIGUOUS_LETTER;
            protein_letters += letter == PROTEIN_LETTER;
        }
    }
    tally = LetterTally{letters, other_letters, protein_letters};
}

