#include "genetic_code.h"

#include <cerrno>
#include <cstring>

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

} // namespace

const std::array<CodonPair, 64> CODON_PAIR = make_codon_pairs();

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
    // Branch-free: every code is stored, but the output position only moves
    // on for a base, so the next store overwrites a skipped byte's code.
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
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
