// Fuzz target: the whole program on arbitrary answers and an arbitrary input
// file, checked against a plain re-telling of how frames are cut into regions.
//
// Input layout: the first byte is n, the next n bytes (or fewer, if the data
// ends) are the answers after the two file names, and the rest is the input
// file. After each run the same bases are translated again one codon at a
// time into six plain strings, each region is handed to scan_region() in the
// order the frames close them, and the records that gives must be the bytes
// of the real output file. Status, base count (from the summary line) and
// record count must agree too. Then the same bases go through the
// per-residue loop (translate_bases_reference), fed as the dialogue feeds
// them (feed_bases()), and must give the same records again: the program's own
// run took the fast path whenever no letter was excluded.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fresh_run.h"
#include "output/record_format.h"
#include "select/region_scanner.h"
#include "translate/feed_bases.h"
#include "translate/frame_buffers.h"
#include "translate/genetic_code.h"

namespace {

constexpr size_t MAX_INPUT = size_t{1} << 17;

// The standard genetic code, first base T C A G from slowest to fastest.
constexpr char STANDARD_CODE[] = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

int tcag_index(char base) { return base == 'T' ? 0 : base == 'C' ? 1 : base == 'A' ? 2 : 3; }

char complement(char base) { return base == 'A' ? 'T' : base == 'T' ? 'A' : base == 'C' ? 'G' : 'C'; }

char translate(char first, char second, char third)
{
    return STANDARD_CODE[16 * tcag_index(first) + 4 * tcag_index(second) + tcag_index(third)];
}

std::string bases_of(const std::string& text)
{
    std::string bases;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 'A' || c == 'C' || c == 'G' || c == 'T') bases += c;
    }
    return bases;
}

FILE* expected_records = nullptr;

// Hands one region to the scanner, as the frame layer would.
void close_plain_region(const RunSettings& settings, Run& run, int frame, uint64_t closing_base,
                        const std::string& region)
{
    const uint64_t below = 3 * uint64_t(region.size()) + (frame < 3 ? 0 : 1);
    if (closing_base < below) abort(); // a position base below zero
    scan_region(settings, run.selection, frame, closing_base - below, region.data(), static_cast<uint32_t>(region.size()));
}

// Runs the bases through six plain frames; returns the status the run must
// end with. The records go to the run's output.
int plain_run(const RunSettings& settings, Run& run, const std::string& bases)
{
    if (bases.size() < 2) return STATUS_SHORT_INPUT;
    std::string forward[3], reverse[3]; // reverse frames: newest residue last, N-terminus last
    for (uint64_t position = 3; position <= bases.size(); ++position) {
        const char first = bases[position - 3], second = bases[position - 2], third = bases[position - 1];
        const int e = static_cast<int>(position % 3);
        const char ahead = translate(first, second, third);
        if (ahead == '*') {
            close_plain_region(settings, run, e, position, forward[e] + '*');
            forward[e].clear();
        } else {
            forward[e] += ahead;
            if (forward[e].size() == REGION_CAPACITY) return STATUS_OVERFLOW;
        }
        const char back = translate(complement(third), complement(second), complement(first));
        if (back == '*') {
            close_plain_region(settings, run, e + 3, position, std::string(reverse[e].rbegin(), reverse[e].rend()));
            reverse[e] = "*";
        } else {
            reverse[e] += back;
            if (reverse[e].size() == REGION_CAPACITY) return STATUS_OVERFLOW;
        }
    }
    for (int frame = 0; frame < 3; ++frame) close_plain_region(settings, run, frame, bases.size() + 1, forward[frame]);
    for (int frame = 0; frame < 3; ++frame)
        close_plain_region(settings, run, frame + 3, bases.size() + 1, std::string(reverse[frame].rbegin(), reverse[frame].rend()));
    return STATUS_NORMAL;
}

bool keep_going(uint64_t, void*) { return true; }

// The bases through the per-residue loop, in runs cut at progress points and
// base by base near a full buffer, as the dialogue hands them over; returns
// the status the run must end with.
int per_residue_run(const RunSettings& settings, Run& run, const std::string& bases)
{
    if (bases.size() < 2) return STATUS_SHORT_INPUT;
    std::string codes;
    for (char base : bases) codes += static_cast<char>(base == 'A' ? 0 : base == 'C' ? 1 : base == 'G' ? 2 : 3);
    const uint8_t* next = reinterpret_cast<const uint8_t*>(codes.data());
    reset_frame_buffers(run.translation, REGION_CAPACITY, REGION_CAPACITY);
    unsigned codon = next_codon_code(next[0], next[1]);
    const BaseFeed feed = {OVERFLOW_STOPS, nullptr, nullptr, {PROGRESS_INTERVAL, keep_going, nullptr}, true};
    if (feed_bases(settings, run.translation, feed, next + 2, codes.size() - 2, 3, codon) == FEED_OVERFLOW)
        return STATUS_OVERFLOW;
    const uint64_t position = codes.size() + 1;
    for (int frame = 0; frame < 6; ++frame) add_residue(settings, run.translation, CLOSE_MARKER, frame, position);
    return STATUS_NORMAL;
}

// What `run_bases` writes through the dialogue's record format, and its status.
template <class RunBases>
std::string records_of(Run& run, int& status, RunBases run_bases)
{
    if (expected_records == nullptr) expected_records = tmpfile();
    if (expected_records == nullptr || ftruncate(fileno(expected_records), 0) != 0) abort();
    rewind(expected_records);
    run.sink.output = expected_records;
    run.sink.format = &DIALOGUE_RECORDS;
    run.sink.proteins_written = 0;
    status = run_bases();
    write_records(run.sink); // what the run gathered
    fflush(expected_records);
    run.sink.output = nullptr;
    std::string records(static_cast<size_t>(ftell(expected_records)), '\0');
    rewind(expected_records);
    if (fread(records.data(), 1, records.size(), expected_records) != records.size()) abort();
    return records;
}

// Whether the reading layer takes `text` for a compressed file.
bool is_compressed(const std::string& text)
{
    for (const std::string& magic : {std::string("\x1f\x8b"), std::string("BZh"), std::string("\xfd" "7zXZ\0", 6),
                                    std::string("\x28\xb5\x2f\xfd")})
        if (text.compare(0, magic.size(), magic) == 0) return true;
    return false;
}

// The base count of the summary line that ends `out`, or -1 without one.
int64_t bases_in_summary(const std::string& out, uint64_t proteins)
{
    const size_t start = out.rfind("Done! ");
    if (start == std::string::npos) return -1;
    uint64_t bases = 0;
    const std::string summary = out.substr(start);
    char expected[96];
    if (sscanf(summary.c_str(), "Done! %" SCNu64, &bases) != 1) return -1;
    snprintf(expected, sizeof expected, "Done! %" PRIu64 " bases read, %" PRIu64 " proteins written.\n", bases,
             proteins);
    return summary == expected ? static_cast<int64_t>(bases) : -1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enter_scratch_directory();
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > MAX_INPUT) return -1;
    const size_t answers_size = data[0] < size - 1 ? data[0] : size - 1;
    const std::string answers(reinterpret_cast<const char*>(data) + 1, answers_size);
    const std::string text(reinterpret_cast<const char*>(data) + 1 + answers_size, size - 1 - answers_size);
    fuzz::write_whole_file("seq.txt", text);
    static RunSettings settings;
    static DialogueFiles files;
    Run& run = fuzz::shared_run();
    fuzz::reset_run_state(settings, files);

    int status;
    std::string out;
    {
        fuzz::StandardInput input("seq.txt out.txt " + answers);
        fuzz::CapturedOutput console;
        status = run_dialogue(settings, files);
        if (status == STATUS_NORMAL) status = run_dialogue_loop(settings, run, files);
        else if (status != STATUS_BAD_ANSWER) abort();
        out = console.text();
    }
    if (status == STATUS_BAD_ANSWER || is_compressed(text)) {
        // A file that starts like gzip, bzip2, xz or zstd is decompressed
        // (or refused) by the reading layer, which reader_fuzz checks; the
        // plain telling below reads text only.
        fuzz::close_open_streams(files);
        return 0;
    }
    fuzz::close_open_streams(files); // the main loop closes them only when it reaches the end of the input
    // The files are in /tmp and never fail to be written, so a failed write
    // would be a fault in itself.
    if (run.sink.output_error != 0) abort();
    const std::string written = fuzz::read_whole_file("out.txt");
    const uint64_t records = run.sink.proteins_written;
    const int64_t bases_read = status == STATUS_NORMAL ? bases_in_summary(out, records) : 0;

    // The same run told plainly, with the settings the dialogue left.
    const std::string bases = bases_of(text);
    int expected_status = 0;
    const std::string expected = records_of(run, expected_status, [&] { return plain_run(settings, run, bases); });
    if (status != expected_status) abort();
    if (records != run.sink.proteins_written) abort();
    if (status == STATUS_NORMAL && bases_read != static_cast<int64_t>(bases.size())) abort();
    if (written != expected) abort();

    // And through the per-residue loop.
    int loop_status = 0;
    const std::string by_loop = records_of(run, loop_status, [&] { return per_residue_run(settings, run, bases); });
    if (loop_status != status) abort();
    if (records != run.sink.proteins_written) abort();
    if (by_loop != written) abort();
    return 0;
}
