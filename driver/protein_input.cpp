#include "protein_input.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "../select/region_scanner.h"

namespace {

// The protein being read: its residues up to its first '*' (what follows
// a stop is no part of it), and its header's words after the name.
struct ProteinBuffer {
    char residues[LONG_REGION_CAPACITY];
    uint32_t length = 0;
    bool open = false;     // a record has begun and is not scanned yet
    bool stopped = false;  // its '*' is read
    bool too_long = false; // it passed LONG_REGION_LIMIT and is left out
    char description[SequenceReader::NAME_CAPACITY + 1];
};

void begin_protein(ProteinBuffer& protein, Run& run, InputFiles& input)
{
    identify_input_record(input);
    const char* description = sequence_record_description(input.reader);
    const size_t length = strlen(description); // at most NAME_CAPACITY bytes
    memcpy(protein.description, description, length + 1);
    protein.length = 0;
    protein.open = true;
    protein.stopped = protein.too_long = false;
    run.sink.record_name = input.name;
    run.sink.record_id = input.id;
    run.sink.record_description = protein.description;
}

void add_residues(ProteinBuffer& protein, Run& run, const char* letters, size_t count)
{
    if (protein.stopped || protein.too_long) return;
    const void* stop = memchr(letters, '*', count);
    const size_t kept =
        stop != nullptr ? static_cast<size_t>(static_cast<const char*>(stop) - letters) + 1 : count;
    if (kept > LONG_REGION_LIMIT - protein.length) {
        protein.too_long = true;
        ++run.long_regions;
        return;
    }
    memcpy(protein.residues + protein.length, letters, kept);
    protein.length += static_cast<uint32_t>(kept);
    protein.stopped = stop != nullptr;
}

// The record has ended: its protein is scanned, as one region that its
// first residue opens and a '*' ends, the record's own or one put at its
// end (a protein's end is its C-terminus, as a stop codon's is: lengths and
// scores do not depend on whether the file writes the '*'). A protein that
// does not begin with M may have lost its start (a fragment, or a gene
// caller's partial gene), as a DNA region opened by the sequence's end may:
// none of its starts is known to be the first.
void finish_protein(ProteinBuffer& protein, const RunSettings& settings, Run& run, const InputFiles& input)
{
    if (!protein.open) return;
    protein.open = false;
    if (protein.too_long) {
        clear_progress(*input.progress);
        fprintf(stderr, "orfweigh: %s: record '%s': a protein of over %u residues; it is left out\n",
                input_file(input), input.name, LONG_REGION_LIMIT);
        return;
    }
    if (protein.length == 0) return;
    if (!protein.stopped) protein.residues[protein.length++] = '*'; // LONG_REGION_CAPACITY has room for it
    scan_region(settings, run.selection, 0, 0, protein.residues, protein.length, protein.residues[0] != 'M');
}

} // namespace

int read_protein_inputs(const RunSettings& settings, Run& run, InputFiles& input)
{
    std::unique_ptr<ProteinBuffer> protein(new (std::nothrow) ProteinBuffer);
    if (protein == nullptr) {
        fprintf(stderr, "orfweigh: out of memory\n");
        return STATUS_IO_ERROR;
    }
    for (;;) {
        const uint8_t* letters = nullptr;
        size_t count = 0;
        switch (next_input(input, &letters, &count)) {
        case INPUT_BASES:
            add_residues(*protein, run, reinterpret_cast<const char*>(letters), count);
            if (input.progress->shown)
                update_progress(*input.progress, input.bases_done, run.sink.proteins_written,
                                input_bytes_consumed(input));
            break;
        case INPUT_RECORD:
            finish_protein(*protein, settings, run, input);
            begin_protein(*protein, run, input);
            break;
        case INPUT_FILE_END:
            finish_protein(*protein, settings, run, input);
            break;
        case INPUT_DONE:
            return STATUS_NORMAL;
        case INPUT_FAILED:
            // A record the failure cuts is not scanned: its end was not reached.
            clear_progress(*input.progress);
            fputs(input.message.c_str(), stderr);
            return input.status;
        }
        if (sink_failed(run.sink)) { // the output reports it
            stop_input(input);
            return STATUS_NORMAL;
        }
    }
}
