#include "chunk.h"

#include <cstdlib>

namespace {

// What regions closed by the lookback would write: nothing.
void drop_record(RecordSink&, const ProteinRecord&) {}
const RecordFormat DROPPED_RECORDS = {nullptr, drop_record, nullptr};

void keep_stretch(void* chunk, const LongStretch& stretch)
{
    static_cast<Chunk*>(chunk)->stretches.push_back(stretch);
}

} // namespace

void start_chunk(Chunk& chunk, const char* path)
{
    chunk.file = path;
    chunk.continues = false;
    chunk.continued_circular = false;
    chunk.has_ring = false;
    chunk.lookback = 0;
    chunk.lookback_start = 0;
    chunk.skipped_frames = 0;
    chunk.count = 0;
    chunk.finishes = false;
    chunk.records.clear();
    chunk.names.clear();
}

void add_chunk_names(Chunk& chunk, const char* name, const char* id)
{
    chunk.names.insert(chunk.names.end(), name, name + strlen(name) + 1);
    chunk.names.insert(chunk.names.end(), id, id + strlen(id) + 1);
}

bool chunk_full(const Chunk& chunk, size_t capacity)
{
    return chunk.count >= capacity || chunk.names.size() + NAME_BYTES > CHUNK_NAME_BYTES ||
           chunk.records.size() >= CHUNK_RECORDS;
}

void translate_chunk(const RunSettings& settings, Run& run, RingStart& ring, RecordBatch* batch, Chunk& chunk)
{
    chunk.output_used = 0;
    chunk.cds_used = 0;
    chunk.writes_directly = false;
    chunk.stretches.clear();
    run.sink.proteins_written = 0;
    run.long_regions = 0;

    Records records;
    records.batch = batch;
    RecordState& record = records.alone;
    record.file = chunk.file;
    record.ring = &ring;
    const uint8_t* bases = chunk.bases();
    if (chunk.continues) {
        // The lookback brings every frame to where one thread has it at the
        // chunk's first base; what it closes was written with the chunk
        // before, and what it reports too.
        const RecordFormat* format = run.sink.format;
        RecordSink* cds = run.sink.cds;
        resume_record(run, record, chunk.names.data(), id_after(chunk.names.data()), chunk.lookback_start,
                      chunk.continued_circular);
        run.sink.format = &DROPPED_RECORDS;
        run.sink.cds = nullptr;
        translate_record_bases(settings, run, record, bases - chunk.lookback, chunk.lookback);
        // A frame still left out began its stretch before the chunk: the
        // writer knows where, if it is a stretch that was counted.
        for (int frame = 0; frame < 6; ++frame) {
            if ((chunk.skipped_frames >> frame & 1) != 0) skip_region(run.translation, frame);
            if (run.translation.frames[frame].skipping) record.stretch_first[frame] = STRETCH_BEGAN_BEFORE;
        }
        run.sink.format = format;
        run.sink.cds = cds;
        run.sink.proteins_written = 0;
        if (chunk.has_ring) {
            // The chunker kept the ring's start up to the ring's end, this
            // chunk's bases among them: none is to be kept again.
            ring = chunk.ring;
            ring.complete = true;
        }
    }
    record.report_stretch = keep_stretch;
    record.report_context = &chunk;
    // The records wholly in the chunk may join the batch of short records;
    // the ones the chunk begins or ends inside go alone.
    size_t done = 0;
    for (size_t i = 0; i < chunk.records.size(); ++i) {
        const RecordStart& start = chunk.records[i];
        if (start.offset > done) add_record_bases(settings, run, records, bases + done, start.offset - done);
        done = start.offset;
        end_record(settings, run, records);
        const char* name = chunk.names.data() + start.name;
        const bool whole = i + 1 < chunk.records.size() || chunk.finishes;
        begin_record(settings, run, records, name, id_after(name), start.circular, whole);
    }
    if (chunk.count > done) add_record_bases(settings, run, records, bases + done, chunk.count - done);
    if (chunk.finishes) end_record(settings, run, records);
    translate_gathered(settings, run, records);
    for (int frame = 0; frame < 6; ++frame)
        chunk.open_stretch_first[frame] =
            !chunk.finishes && run.translation.frames[frame].skipping ? record.stretch_first[frame] : 0;
    write_records(run.sink);
    if (run.sink.cds != nullptr) write_records(*run.sink.cds);
    chunk.proteins = run.sink.proteins_written;
    chunk.long_regions = run.long_regions;
}

void tell_chunk_stretches(uint64_t stretch_first[6], const Chunk& chunk, FILE* stream)
{
    // One that began before the chunk is no stretch to tell if no chunk
    // counted it (a circular record's first regions are left out too).
    for (LongStretch stretch : chunk.stretches) {
        if (stretch.first == 0) {
            stretch.first = stretch_first[stretch.frame];
            stretch_first[stretch.frame] = 0;
            if (stretch.first == 0) continue;
        }
        print_long_stretch(stream, stretch);
    }
    for (int frame = 0; frame < 6; ++frame)
        if (chunk.open_stretch_first[frame] != STRETCH_BEGAN_BEFORE) stretch_first[frame] = chunk.open_stretch_first[frame];
}

Lookback find_lookback(const CodonPair pairs[CODON_CODE_COUNT], const uint8_t* bases, size_t count,
                       uint64_t first_position, uint32_t gap)
{
    const uint64_t cut = first_position + count; // the next chunk's first base
    const uint64_t window_start = cut > LOOKBACK_LIMIT ? cut - LOOKBACK_LIMIT : 1;
    const uint64_t from = window_start > first_position ? window_start : first_position;
    // The last stop of each frame, latest first: a codon ending at base n
    // closes forward frame n mod 3 or reverse frame n mod 3 + 3. A gap met
    // before all six are found comes after a frame's last stop: every frame
    // opens afresh after it, and translating its last `gap` bases on
    // rebuilds them all.
    unsigned found = 0;
    uint64_t earliest = cut;
    uint32_t unknowns = 0; // the run of unknown bases down to n
    for (uint64_t n = cut - 1; n >= from && found != 63; --n) {
        const uint8_t* codon = bases + (n - first_position);
        unknowns = codon[0] == BASE_UNKNOWN ? unknowns + 1 : 0;
        if (unknowns == gap && gap != 0) return Lookback{n, 0};
        if (n < from + 2) continue;
        const CodonPair pair = pairs[codon_code(codon[-2], codon[-1], codon[0])];
        if (!pair.has_stop) continue;
        const unsigned frame = static_cast<unsigned>(n % 3);
        const unsigned frames = (pair.forward == '*' ? 1u << frame : 0u) | (pair.reverse == '*' ? 8u << frame : 0u);
        if ((frames & ~found) != 0) {
            found |= frames;
            earliest = n;
        }
    }
    // Within LOOKBACK_LIMIT of the record's start, a frame without a stop is
    // rebuilt from the start. The bases at hand then begin at the start: a
    // lookback that began later, within that reach, had found all six
    // stops, and they are still at hand.
    if (from == 1 && found != 63) return Lookback{1, 0};
    const uint64_t start = found != 0 ? earliest - 2 : cut - 2;
    return Lookback{start, static_cast<uint8_t>(~found & 63)};
}

size_t chunk_bases()
{
    const char* text = getenv("ORFWEIGH_CHUNK_BASES");
    if (text == nullptr || *text == '\0') return WORK_CHUNK_BASES;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > (uint64_t{1} << 40)) return WORK_CHUNK_BASES;
        value = value * 10 + static_cast<uint64_t>(*c - '0');
    }
    return value > 0 && value <= (uint64_t{1} << 40) ? static_cast<size_t>(value) : WORK_CHUNK_BASES;
}
