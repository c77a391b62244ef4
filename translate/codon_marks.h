// Codon marks: finds the stop and start codons of a chunk of bases without
// translating it.
//
// Every base completes one codon; its short code is 16 * first + 4 * second +
// third with A = 0, C = 1, G = 2, T = 3 (the order of CODON_RESIDUE), plus 64
// when one of the three bases is unknown. A codon with an unknown base reads
// X on both strands and is never a stop or a start.
//
// Invariant: after mark_codons(meaning, bases, count, codon, chunk), for every
// i < count, chunk.codes[i] is the short code of the codon that ends at
// bases[i] (the two bases before bases[0] are the last two of `codon`), and
// bit i % 64 of chunk.marks[k][i / 64] is set exactly when meaning.marks of
// that code has MARK bit k. From count up to the next multiple of 64 the codes
// are NO_CODON and no bit is set, so readers may take whole words, and the
// word after that has no bit set, so they may take 64 bits from any index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../core/run.h"

// Mark kinds, as bit numbers of CodonMeaning::marks and indices of
// MarkedChunk::marks.
enum MarkKind : unsigned { FORWARD_STOP = 0, REVERSE_STOP = 1, FORWARD_START = 2, REVERSE_START = 3 };
constexpr unsigned MARK_KINDS = 4;

// Padding after the last code of a chunk: means nothing.
constexpr uint8_t NO_CODON = 0xff;

// The short code of the codon first, second, third (base codes 0-4).
inline uint8_t short_codon_code(unsigned first, unsigned second, unsigned third)
{
    return static_cast<uint8_t>(((first & 3) << 4 | (second & 3) << 2 | (third & 3)) | ((first | second | third) & 4) << 4);
}

// Derives `meaning` from a filled codon-pair table (translate/genetic_code.h):
// a stop is '*', a start is 'M', on either strand.
void fill_codon_meaning(const CodonPair pairs[CODON_CODE_COUNT], CodonMeaning& meaning);

// Codes and marks of bases[0 .. count), count <= CHUNK_BASES; `codon` is the
// codon code (translate/genetic_code.h) of the three bases before bases[0].
void mark_codons(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                 MarkedChunk& chunk);

// The same without the vector path: the reference the vector path must match.
void mark_codons_portable(const CodonMeaning& meaning, const uint8_t* bases, uint32_t count, unsigned codon,
                          MarkedChunk& chunk);
