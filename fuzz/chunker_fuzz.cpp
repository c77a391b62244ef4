// The threads' chunks against one thread: a FASTA text is read once by the
// single-thread loop and once cut into chunks (of any size down to one
// base) by the chunker, each chunk translated as a worker does and written
// by the ordered writer. Both must write the same records (GFF3 as the
// command line writes it, through its order stream) and count the same
// proteins and stretches, with gaps, circular records and start codons of
// every kind, wherever the chunks' edges fall; the one thread closes records
// from the frame buffers, the chunks scan them in place.
//
// The chunks are cut, translated and written in turn on this thread, or by
// the command line's pipeline on two worker threads (as -j 2), which take
// turns at the chunker and race to write; the hand-offs' checks (assert) are
// on in this build.
//
// Input: byte 0 chooses the settings, bytes 1-2 the chunk size, the rest is
// the FASTA text. Bit 1 of byte 2 chooses two threads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pipeline/chunk_memory.h"
#include "pipeline/chunker.h"
#include "driver/command_line.h"
#include "pipeline/ordered_writer.h"
#include "pipeline/parallel_run.h"
#include "output/gff3_order.h"
#include "output/record_format.h"
#include "translate/genetic_code.h"
#include "translate/genetic_codes.h"

namespace {

constexpr size_t LARGEST_INPUT = 1 << 17;

// Large: the runs live for the whole process, and each input sets them up.
Run reference_run;
Run chunk_run;

RunSettings settings_of(uint8_t choice)
{
    RunSettings settings;
    settings.table_index = choice % 3;
    settings.min_weight = (choice >> 2 & 1) != 0 ? 300 : 0;
    settings.max_slides = 1 + (choice >> 3 & 3) * 4;
    settings.max_distance = 10;
    settings.min_length = 1 + (choice >> 5 & 1) * 20;
    settings.first_start_only = (choice >> 6 & 1) != 0;
    static constexpr uint32_t GAPS[] = {0, 10};
    settings.gap = GAPS[choice >> 7 & 1];
    settings.topology = static_cast<uint8_t>((choice >> 3) % 3);
    return settings;
}

// `regions_wait`: the regions open at a record's end are scanned in place
// (what the command line does) rather than from their buffers; one thread
// does it the other way, so that either is checked against the other too.
void prepare(Run& run, FILE* output, uint64_t starts, const RecordFormat* format, bool regions_wait)
{
    RunConfig config{};
    genetic_code_residues(11, config.residues);
    config.starts = starts;
    config.true_positions = true;
    config.open_regions_wait = regions_wait;
    config.format = format;
    config.output = output;
    config.gather_records = true;
    configure_run(run, config);
}

Chunk* take(void* writer) { return take_free_chunk(static_cast<OrderedWriter*>(writer)->stage, nullptr); }
bool output_failed(void* writer) { return static_cast<OrderedWriter*>(writer)->failed.load(); }
uint64_t proteins(void* writer) { return static_cast<OrderedWriter*>(writer)->proteins.load(); }

// Where the run's records go while it translates a chunk.
struct ChunkDrain {
    OrderedWriter* writer;
    Chunk* chunk;
};
int drain(void* context, const char* bytes, size_t size)
{
    const ChunkDrain& into = *static_cast<ChunkDrain*>(context);
    return drain_into_chunk(*into.writer, *into.chunk, bytes, size);
}

constexpr size_t LARGEST_CHUNK = 4096;

// Reads `input` through the chunker, chunk after chunk, into `output`.
int read_in_chunks(const RunSettings& settings, Run& run, InputFiles& input, size_t chunk_bases, FILE* output,
                   uint64_t& long_regions, uint64_t& written)
{
    // Two chunks are enough on one thread: one filled while the last is written.
    static ChunkMemory memory;
    if (memory.chunks.empty() && !allocate_chunks(memory, 2, LARGEST_CHUNK)) abort();
    OrderedWriter writer;
    start_ordered_writer(writer, output, nullptr);
    for (auto& chunk : memory.chunks) add_free_chunk(writer.stage, *chunk);
    Chunker chunker;
    if (!start_chunker(chunker, settings, run.translation.codon_pairs, chunk_bases)) abort();
    ChunkDrain into = {&writer, nullptr};
    run.sink.drain = drain;
    run.sink.drain_context = &into;
    RingStart ring;
    static std::unique_ptr<RecordBatch> batch(new RecordBatch);
    const ChunkSupply supply = {take, output_failed, proteins, &writer};
    while (Chunk* chunk = next_chunk(chunker, input, supply)) {
        hand_out_chunk(writer.stage, *chunk);
        into.chunk = chunk;
        translate_chunk(settings, run, ring, batching_applies(settings) ? batch.get() : nullptr, *chunk);
        finish_chunk(writer.stage, *chunk);
    }
    long_regions = writer.long_regions;
    written = writer.proteins.load();
    return input.status;
}

// Reads `input` as the command line does with -j 2, in chunks of
// `chunk_bases`, into run.sink.output.
int read_on_two_threads(const RunSettings& settings, Run& run, InputFiles& input, size_t chunk_bases,
                        uint64_t& long_regions, uint64_t& written)
{
    // The pipeline takes its chunk size from there, as the tests set it.
    if (setenv("ORFWEIGH_CHUNK_BASES", std::to_string(chunk_bases).c_str(), 1) != 0) abort();
    const Decompression decompression = input.decompression;
    const int status = read_files_in_parallel(settings, run, input, 2);
    // (-1: the threads or their memory could not be had)
    if (status < 0) abort();
    input.decompression = decompression;
    long_regions = run.long_regions;
    written = run.sink.proteins_written;
    return status;
}

// Where a run writes `format` into `file`: for GFF3, the order stream the
// command line writes through. A record's ##sequence-region line comes after
// its features, but before them for a record translated in a batch with
// others, which a record cut by a chunk edge is not; the stream puts it first.
FILE* open_destination(Gff3Order& order, FILE* file, const RecordFormat* format)
{
    if (format != &GFF3_RECORDS) return file;
    FILE* ordered = open_gff3_order(order, file);
    if (ordered == nullptr) abort();
    return ordered;
}

// What the run wrote through `stream` into `file`.
std::string read_back(FILE* file, Gff3Order& order, FILE* stream)
{
    if (stream != file && close_gff3_order(order, stream) != 0) abort();
    fflush(file);
    std::string bytes(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    if (fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) abort();
    fclose(file);
    return bytes;
}

std::string& input_path()
{
    static std::string path = [] {
        char pattern[] = "/tmp/orfweigh-chunker-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Stretch messages and notes on repeated names go nowhere; libFuzzer and
    // the sanitizers write to file descriptor 2 themselves, so they still show.
    stderr = fopen("/dev/null", "w");
    if (stderr == nullptr) abort();
    atexit([] { unlink(input_path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > LARGEST_INPUT) return -1;
    const RunSettings settings = settings_of(data[0]);
    const size_t chunk_bases = 1 + (size_t{data[1]} << 8 | data[2]) % LARGEST_CHUNK;
    const uint64_t starts = (data[1] & 0x80) != 0 ? ATG_START : ATG_START | ATG_START << 32 | ATG_START << 48 /* ATG, GTG, TTG */;
    const RecordFormat* format = (data[2] & 1) != 0 ? &GFF3_RECORDS : &TSV_RECORDS;
    const bool two_threads = (data[2] & 2) != 0;
    FILE* file = fopen(input_path().c_str(), "wb");
    if (file == nullptr || fwrite(data + 3, 1, size - 3, file) != size - 3 || fclose(file) != 0) abort();
    char* files[] = {input_path().data()};

    static InputFiles input;
    Progress progress;

    FILE* one = tmpfile();
    Gff3Order one_order;
    FILE* one_stream = open_destination(one_order, one, format);
    prepare(reference_run, one_stream, starts, format, false);
    RecordNames names;
    start_input(input, settings, names, progress, files, 1);
    const int status = read_inputs(settings, reference_run, input);
    write_records(reference_run.sink);
    const std::string expected = read_back(one, one_order, one_stream);

    FILE* many = tmpfile();
    Gff3Order many_order;
    FILE* many_stream = open_destination(many_order, many, format);
    prepare(chunk_run, many_stream, starts, format, true);
    RecordNames chunk_names;
    progress = Progress{};
    start_input(input, settings, chunk_names, progress, files, 1);
    uint64_t long_regions = 0, written = 0;
    const int chunk_status =
        two_threads ? read_on_two_threads(settings, chunk_run, input, chunk_bases, long_regions, written)
                    : read_in_chunks(settings, chunk_run, input, chunk_bases, many_stream, long_regions, written);
    const std::string got = read_back(many, many_order, many_stream);

    if (chunk_status != status) abort();
    if (got != expected) abort();
    if (written != reference_run.sink.proteins_written) abort();
    if (long_regions != reference_run.long_regions) abort();
    return 0;
}
