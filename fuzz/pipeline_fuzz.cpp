// Fuzz target: the whole program on arbitrary answers and an arbitrary input
// file, checked against a plain re-telling of how frames are cut into regions.
//
// Input layout: the first byte is n, the next n bytes (or fewer, if the data
// ends) are the answers after the two file names, and the rest is the input
// file. After each run the same bases are translated again one codon at a
// time into six plain strings, each region is handed to scan_region() in the
// order the frames close them, and the records that gives must be the bytes
// of the real output file. Status, base count and record count must agree too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fresh_run.h"
#include "select/region_scanner.h"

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
void close_plain_region(int frame, uint64_t closing_base, const std::string& region)
{
    const uint64_t below = 3 * uint64_t(region.size()) + (frame < 3 ? 0 : 1);
    if (closing_base < below) abort(); // a position base below zero
    scan_region(frame, closing_base - below, region.data(), static_cast<uint32_t>(region.size()));
}

// Runs the bases through six plain frames; returns the status the run must
// end with. The records go to output_stream.
int plain_run(const std::string& bases)
{
    if (bases.size() < 2) return STATUS_SHORT_INPUT;
    std::string forward[3], reverse[3]; // reverse frames: newest residue last, N-terminus last
    for (uint64_t position = 3; position <= bases.size(); ++position) {
        const char first = bases[position - 3], second = bases[position - 2], third = bases[position - 1];
        const int e = static_cast<int>(position % 3);
        const char ahead = translate(first, second, third);
        if (ahead == '*') {
            close_plain_region(e, position, forward[e] + '*');
            forward[e].clear();
        } else {
            forward[e] += ahead;
            if (forward[e].size() == REGION_CAPACITY) return STATUS_OVERFLOW;
        }
        const char back = translate(complement(third), complement(second), complement(first));
        if (back == '*') {
            close_plain_region(e + 3, position, std::string(reverse[e].rbegin(), reverse[e].rend()));
            reverse[e] = "*";
        } else {
            reverse[e] += back;
            if (reverse[e].size() == REGION_CAPACITY) return STATUS_OVERFLOW;
        }
    }
    for (int frame = 0; frame < 3; ++frame) close_plain_region(frame, bases.size() + 1, forward[frame]);
    for (int frame = 0; frame < 3; ++frame)
        close_plain_region(frame + 3, bases.size() + 1, std::string(reverse[frame].rbegin(), reverse[frame].rend()));
    return STATUS_NORMAL;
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
    fuzz::reset_run_state();

    int status;
    {
        fuzz::StandardInput input("seq.txt out.txt " + answers);
        status = run_dialogue();
        if (status == STATUS_NORMAL) status = run_main_loop();
        else if (status != STATUS_BAD_ANSWER) abort();
    }
    if (status == STATUS_BAD_ANSWER) {
        fuzz::close_open_streams();
        return 0;
    }
    fuzz::close_open_streams(); // the main loop closes them only when it reaches the end of the input
    const std::string written = fuzz::read_whole_file("out.txt");
    const uint64_t bases_read = base_counter - 1, records = proteins_written;

    // The same run told plainly, with the settings the dialogue left.
    const std::string bases = bases_of(text);
    if (expected_records == nullptr) expected_records = tmpfile();
    if (expected_records == nullptr || ftruncate(fileno(expected_records), 0) != 0) abort();
    rewind(expected_records);
    output_stream = expected_records;
    proteins_written = 0;
    const int expected_status = plain_run(bases);
    fflush(expected_records);
    output_stream = nullptr;

    if (status != expected_status) abort();
    if (records != proteins_written) abort();
    if (status == STATUS_NORMAL && bases_read != bases.size()) abort();
    std::string expected(static_cast<size_t>(ftell(expected_records)), '\0');
    rewind(expected_records);
    if (fread(expected.data(), 1, expected.size(), expected_records) != expected.size()) abort();
    if (written != expected) abort();
    return 0;
}
