// Telling DNA from protein as the sequence reader reads: each record's first
// letters judged against the kind the reader reads, and the kind of the
// input judged from its first block when it is asked to (KIND_AUTO).
#include "sequence_reader_detail.h"

#include <cstring>

#include "../core/codons.h"
#include "letter_tally.h"

namespace sequence_reader_detail {

namespace {

// Whether a record of the tally is of the other kind than the reader reads.
bool of_the_other_kind(const SequenceReader& reader, const LetterTally& tally)
{
    return reader.kind == KIND_PROTEIN ? looks_like_nucleotide(tally) : looks_like_protein(tally);
}

LetterTally tally_of(const SequenceReader& reader)
{
    return LetterTally{reader.letters, reader.other_letters, reader.protein_letters};
}

SequenceEvent fail_other_kind(SequenceReader& reader)
{
    if (reader.kind == KIND_PROTEIN) return fail(reader, "record '%s' looks like nucleotide sequence, not protein", reader.name);
    return fail(reader, "record '%s' looks like protein, not nucleotide sequence", reader.name);
}

// Once the record's first PROTEIN_CHECK_LETTERS letters are counted: false
// (with the error set) when they look like the other kind.
bool judged_of_its_kind(SequenceReader& reader)
{
    if (reader.letters < PROTEIN_CHECK_LETTERS || !of_the_other_kind(reader, tally_of(reader))) return true;
    fail_other_kind(reader);
    return false;
}

// The first '>' that starts a line from `at` (itself at a line's start) on,
// or `end`.
const uint8_t* header_from(const uint8_t* at, const uint8_t* end)
{
    if (at < end && *at == '>') return at;
    for (; at < end; ++at) {
        at = static_cast<const uint8_t*>(memchr(at, '>', static_cast<size_t>(end - at)));
        if (at == nullptr) return end;
        if (is_line_end(at[-1])) return at;
    }
    return end;
}

} // namespace

// Counts the letters of a run while the record's first letters are being
// judged; false (with the error set) once they look like the other kind.
bool check_letters(SequenceReader& reader, const uint8_t* bytes, size_t length)
{
    if (reader.letters >= PROTEIN_CHECK_LETTERS) return true;
    LetterTally tally = tally_of(reader);
    tally_letters(tally, bytes, length);
    reader.letters = tally.letters;
    reader.other_letters = tally.other_letters;
    reader.protein_letters = tally.protein_letters;
    return judged_of_its_kind(reader);
}

// check_letters() for a run whose codes are known: the codes are exactly its
// letters in order, and a run of them without BASE_UNKNOWN has no letter but
// A, C, G, T and U, so only their number counts. A run with unknown codes
// (N or another letter) is counted from its bytes.
bool check_run_letters(SequenceReader& reader, const uint8_t* bytes, size_t length, const uint8_t* codes,
                       size_t count)
{
    if (reader.letters >= PROTEIN_CHECK_LETTERS) return true;
    const size_t wanted = PROTEIN_CHECK_LETTERS - reader.letters;
    const size_t judged = count < wanted ? count : wanted;
    if (memchr(codes, BASE_UNKNOWN, judged) != nullptr) return check_letters(reader, bytes, length);
    reader.letters += static_cast<uint32_t>(judged);
    return judged_of_its_kind(reader);
}

// Ends the current record, if any; false (with the error set) when it was
// too short to judge earlier and looks like the other kind.
bool end_record(SequenceReader& reader)
{
    if (!reader.in_record) return true;
    reader.in_record = false;
    if (reader.letters >= PROTEIN_CHECK_MIN_LETTERS && reader.letters < PROTEIN_CHECK_LETTERS &&
        of_the_other_kind(reader, tally_of(reader))) {
        fail_other_kind(reader);
        return false;
    }
    return true;
}

// The kind of the input, judged as a record is, from the first record whose
// letters in the block from reader.next (the first record's first line) on
// are enough to judge; DNA when none has enough.
SequenceKind judge_kind_ahead(const SequenceReader& reader)
{
    for (const uint8_t* at = reader.next; at < reader.end;) {
        const uint8_t* header = reader.fasta ? header_from(at, reader.end) : reader.end;
        LetterTally tally{0, 0, 0};
        tally_letters(tally, at, static_cast<size_t>(header - at));
        if (tally.letters >= PROTEIN_CHECK_MIN_LETTERS) return looks_like_protein(tally) ? KIND_PROTEIN : KIND_DNA;
        const uint8_t* line_end = header;
        while (line_end < reader.end && !is_line_end(*line_end)) ++line_end;
        if (line_end == reader.end) break;
        at = line_end + 1;
    }
    return KIND_DNA;
}

} // namespace sequence_reader_detail
