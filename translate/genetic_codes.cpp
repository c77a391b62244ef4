#include "genetic_codes.h"

#include <cstdio>

namespace {

struct NcbiCode {
    int number;
    const char* name;
    // The "AAs" line of NCBI's gc.prt: codons in NCBI's order, the first base
    // running T, C, A, G slowest, then the second, then the third.
    const char* ncbi_residues;
    // The start codons of the "Starts" line, as a --starts value.
    const char* starts;
};

// Copied from NCBI's genetic code file gc.prt (the "AAs" strings and the
// codons marked M in the "Starts" strings; the names shortened). Numbers 7,
// 8 and 17-20 were never used or were withdrawn.
// Tables 27 (Karyorelict Nuclear), 28 (Condylostoma Nuclear) and 31
// (Blastocrithidia Nuclear) are left out: in them a stop codon also codes an
// amino acid, which one decided by its place in the gene, and a translation
// that looks at one codon at a time cannot honour that, so those numbers are
// refused as unknown.
const NcbiCode NCBI_CODES[] = {
    {1, "Standard", "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TTG,CTG,ATG"},
    {2, "Vertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG",
     "ATT,ATC,ATA,ATG,GTG"},
    {3, "Yeast Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "ATA,ATG,GTG"},
    {4, "Mold, Protozoan and Coelenterate Mitochondrial; Mycoplasma; Spiroplasma",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TTA,TTG,CTG,ATT,ATC,ATA,ATG,GTG"},
    {5, "Invertebrate Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG",
     "TTG,ATT,ATC,ATA,ATG,GTG"},
    {6, "Ciliate, Dasycladacean and Hexamita Nuclear",
     "FFLLSSSSYYQQCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATG"},
    {9, "Echinoderm and Flatworm Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG", "ATG,GTG"},
    {10, "Euplotid Nuclear", "FFLLSSSSYY**CCCWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATG"},
    {11, "Bacterial, Archaeal and Plant Plastid",
     "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TTG,CTG,ATT,ATC,ATA,ATG,GTG"},
    {12, "Alternative Yeast Nuclear", "FFLLSSSSYY**CC*WLLLSPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "CTG,ATG"},
    {13, "Ascidian Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSGGVVVVAAAADDEEGGGG",
     "TTG,ATA,ATG,GTG"},
    {14, "Alternative Flatworm Mitochondrial",
     "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNNKSSSSVVVVAAAADDEEGGGG", "ATG"},
    {15, "Blepharisma Macronuclear", "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "ATG"},
    {16, "Chlorophycean Mitochondrial", "FFLLSSSSYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "ATG"},
    {21, "Trematode Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNNKSSSSVVVVAAAADDEEGGGG",
     "ATG,GTG"},
    {22, "Scenedesmus obliquus Mitochondrial",
     "FFLLSS*SYY*LCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATG"},
    {23, "Thraustochytrium Mitochondrial",
     "FF*LSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATT,ATG,GTG"},
    {24, "Rhabdopleuridae Mitochondrial", "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "TTG,CTG,ATG,GTG"},
    {25, "Candidate Division SR1 and Gracilibacteria",
     "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "TTG,ATG,GTG"},
    {26, "Pachysolen tannophilus Nuclear",
     "FFLLSSSSYY**CC*WLLLAPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "CTG,ATG"},
    {29, "Mesodinium Nuclear", "FFLLSSSSYYYYCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATG"},
    {30, "Peritrich Nuclear", "FFLLSSSSYYEECC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG", "ATG"},
    {32, "Balanophoraceae Plastid", "FFLLSSSSYY*WCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG",
     "TTG,CTG,ATT,ATC,ATA,ATG,GTG"},
    {33, "Cephalodiscidae Mitochondrial", "FFLLSSSSYYY*CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSSKVVVVAAAADDEEGGGG",
     "TTG,CTG,ATG,GTG"},
};

const NcbiCode* find_code(int ncbi_number)
{
    for (const NcbiCode& code : NCBI_CODES)
        if (code.number == ncbi_number) return &code;
    return nullptr;
}

} // namespace

bool genetic_code_residues(int ncbi_number, char residues[64])
{
    const NcbiCode* code = find_code(ncbi_number);
    if (code == nullptr) return false;
    // NCBI's base order T, C, A, G as the program's base codes.
    const int our_base[4] = {3, 1, 0, 2};
    for (int ncbi_index = 0; ncbi_index < 64; ++ncbi_index) {
        const int first = our_base[ncbi_index >> 4], second = our_base[(ncbi_index >> 2) & 3],
                  third = our_base[ncbi_index & 3];
        residues[first << 4 | second << 2 | third] = code->ncbi_residues[ncbi_index];
    }
    return true;
}

const char* genetic_code_starts(int ncbi_number)
{
    const NcbiCode* code = find_code(ncbi_number);
    return code == nullptr ? nullptr : code->starts;
}

const char* genetic_code_name(int ncbi_number)
{
    const NcbiCode* code = find_code(ncbi_number);
    return code == nullptr ? nullptr : code->name;
}

size_t genetic_code_numbers_text(char* text, size_t size)
{
    // Numbers are in ascending order in NCBI_CODES, so a run of consecutive
    // numbers is a run of neighbouring entries.
    const size_t count = sizeof NCBI_CODES / sizeof NCBI_CODES[0];
    size_t length = 0;
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        while (end < count && NCBI_CODES[end].number == NCBI_CODES[end - 1].number + 1) ++end;
        const int first = NCBI_CODES[start].number, last = NCBI_CODES[end - 1].number;
        const char* separator = start == 0 ? "" : ", ";
        char piece[32];
        int written;
        if (end - start >= 3)
            written = snprintf(piece, sizeof piece, "%s%d-%d", separator, first, last);
        else if (end - start == 2)
            written = snprintf(piece, sizeof piece, "%s%d, %d", separator, first, last);
        else
            written = snprintf(piece, sizeof piece, "%s%d", separator, first);
        for (int i = 0; i < written; ++i, ++length)
            if (length + 1 < size) text[length] = piece[i];
        start = end;
    }
    if (size > 0) text[length < size ? length : size - 1] = '\0';
    return length;
}
