#include "option_values.h"

#include <strings.h>

#include <cstring>

namespace {

struct FormatName {
    const char* name;
    const RecordFormat* format;
};

const FormatName FORMAT_NAMES[] = {{"text", &TEXT_RECORDS}, {"tsv", &TSV_RECORDS}, {"gff3", &GFF3_RECORDS}};

// --strand values and the strands they keep.
struct StrandName {
    const char* name;
    uint8_t strands;
};

const StrandName STRAND_NAMES[] = {{"both", 3}, {"forward", 1}, {"reverse", 2}};

struct KindName {
    const char* name;
    SequenceKind kind;
};

const KindName KIND_NAMES[] = {{"auto", KIND_AUTO}, {"dna", KIND_DNA}, {"protein", KIND_PROTEIN}};

} // namespace

// A whole decimal number from 0 to `largest`: digits only, no sign, no blanks.
bool parse_number(const char* text, uint64_t largest, uint64_t& value)
{
    if (*text == '\0') return false;
    value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
        if (value > largest) return false;
    }
    return true;
}

bool parse_uint32(const char* text, uint32_t& value)
{
    uint64_t number;
    if (!parse_number(text, UINT32_MAX, number)) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// "MIN" or "MIN-MAX", whole numbers from 0 to 1000 with MIN <= MAX.
bool parse_core_range(const char* text, RunSettings& settings)
{
    char low[16];
    const size_t dash = strcspn(text, "-");
    if (dash >= sizeof low) return false;
    memcpy(low, text, dash);
    low[dash] = '\0';
    uint64_t first, last = UINT32_MAX;
    if (!parse_number(low, 1000, first)) return false;
    if (text[dash] == '-' && (!parse_number(text + dash + 1, 1000, last) || last < first)) return false;
    settings.core_min = static_cast<uint32_t>(first);
    settings.core_max = static_cast<uint32_t>(last);
    return true;
}

// A score in tenths from "-12.5", "40" or "40.": an optional '-', digits,
// and at most one decimal.
bool parse_score(const char* text, int32_t& tenths)
{
    const bool negative = *text == '-';
    if (negative) ++text;
    char whole[8];
    const size_t point = strcspn(text, ".");
    if (point >= sizeof whole) return false;
    memcpy(whole, text, point);
    whole[point] = '\0';
    uint64_t value;
    if (!parse_number(whole, 100000, value)) return false;
    value *= 10;
    if (text[point] == '.') {
        const char* decimal = text + point + 1;
        if (*decimal >= '0' && *decimal <= '9') value += static_cast<uint64_t>(*decimal++ - '0');
        if (*decimal != '\0') return false;
    }
    tenths = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    return true;
}

// Names are compared without regard to case: scripts write "GFF3" or
// "Gram-Negative" as often as the lowercase forms.
int table_of(const char* text)
{
    for (int table = 0; table < TABLE_COUNT; ++table) {
        const char digit[2] = {static_cast<char>('0' + table), '\0'};
        if (strcasecmp(text, TABLE_NAMES[table]) == 0 || strcmp(text, digit) == 0) return table;
    }
    return -1;
}

const RecordFormat* format_of(const char* text)
{
    for (const FormatName& f : FORMAT_NAMES)
        if (strcasecmp(text, f.name) == 0) return f.format;
    return nullptr;
}

uint8_t strands_of(const char* text)
{
    for (const StrandName& s : STRAND_NAMES)
        if (strcasecmp(text, s.name) == 0) return s.strands;
    return 0;
}

int kind_of(const char* text)
{
    for (const KindName& k : KIND_NAMES)
        if (strcasecmp(text, k.name) == 0) return k.kind;
    return -1;
}

// Letters of the twenty amino acids, either case, separated by nothing, commas
// or blanks.
bool parse_exclusions(const char* text, RunSettings& settings)
{
    static const char AMINO_ACIDS[] = "ACDEFGHIKLMNPQRSTVWY";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ',' || *c == ' ') continue;
        const char letter = *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
        if (letter == '\0' || strchr(AMINO_ACIDS, letter) == nullptr) return false;
        if (settings.excluded[letter - 'A'] == 0) ++settings.excluded_count;
        settings.excluded[letter - 'A'] = 1;
    }
    return true;
}

// Codons of A, C, G and T (U read as T), either case, separated by commas:
// "ATG,GTG,TTG". Sets their bits in `starts`.
bool parse_start_codons(const char* text, uint64_t& starts)
{
    static const char BASES[] = "ACGT";
    starts = 0;
    for (const char* c = text;; c += 4) {
        unsigned codon = 0;
        for (int i = 0; i < 3; ++i) {
            char base = c[i] >= 'a' && c[i] <= 'z' ? static_cast<char>(c[i] - 'a' + 'A') : c[i];
            if (base == 'U') base = 'T';
            const char* at = base == '\0' ? nullptr : strchr(BASES, base);
            if (at == nullptr) return false;
            codon = codon << 2 | static_cast<unsigned>(at - BASES);
        }
        starts |= uint64_t{1} << codon;
        if (c[3] == '\0') return true;
        if (c[3] != ',') return false;
    }
}

// The first of the `starts` codons that the genetic code of `residues` reads
// as a stop, or -1. A stop never starts a protein: such a list would give
// nothing, or fewer proteins than asked for, without saying why.
int first_stop_start(const char residues[64], uint64_t starts)
{
    for (int codon = 0; codon < 64; ++codon)
        if ((starts >> codon & 1) != 0 && residues[codon] == '*') return codon;
    return -1;
}

