// Speed of the reading layer's byte sources, in MB/s of decompressed bytes,
// against plain fread of the uncompressed file in the same run:
//
//   inflate_bench FILE.gz [BGZIP_FILE.gz]
//
// FILE.gz is decompressed once to FILE.gz.plain for the fread baseline. Each
// figure is the best of three passes, with the files in the page cache.
//
// The last rows put a consumer behind the source that stands in for the
// translation loop (filter_bases and a codon table walk), once on the same
// thread and once with the decompression on a second thread that hands
// blocks over through a ring of four, to show what overlapping the two buys.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "input/base_filter.h"
#include "input/byte_source.h"
#include "input/sequence_reader.h"

namespace {

constexpr size_t BLOCK = 1 << 17;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The stand-in for the translation loop: codes the bases and walks a
// 64-entry table once per base, as the loop does for every codon.
struct Consumer {
    uint8_t codes[BLOCK];
    uint8_t table[64];
    uint32_t codon = 0;
    uint64_t sum = 0;
    void take(const uint8_t* bytes, size_t length)
    {
        take_codes(codes, filter_bases(SEQUENCE_BASE_CODES, bytes, length, codes));
    }
    void take_codes(const uint8_t* codes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            codon = (codon << 2 | (codes[i] & 3)) & 63;
            sum += table[codon];
            table[codon] = static_cast<uint8_t>(table[codon] + codes[i]);
        }
    }
};

struct Pass {
    uint64_t bytes = 0;
    std::string error;
};

// Reads the whole file through a ByteSource; `consumer` (when given) takes
// every block on the same thread.
Pass read_source(const char* path, GzipInflater inflater, Consumer* consumer)
{
    static uint8_t block[BLOCK];
    auto source = std::make_unique<ByteSource>();
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return {0, "cannot open"};
    open_byte_source(*source, file, inflater);
    Pass pass;
    for (size_t got; (got = read_bytes(*source, block, BLOCK)) != 0;) {
        pass.bytes += got;
        if (consumer != nullptr) consumer->take(block, got);
    }
    if (byte_source_error(*source) != nullptr) pass.error = byte_source_error(*source);
    close_byte_source(*source);
    fclose(file);
    return pass;
}

// The same with the source on a second thread: it fills free slots of a
// ring, the consumer empties them in order. Memory stays at four blocks.
Pass read_source_threaded(const char* path, GzipInflater inflater, Consumer& consumer)
{
    constexpr int SLOTS = 4;
    static uint8_t slots[SLOTS][BLOCK];
    size_t sizes[SLOTS];
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t filled = 0, emptied = 0; // slots filled and emptied so far
    bool done = false;
    Pass pass;
    auto source = std::make_unique<ByteSource>();
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return {0, "cannot open"};
    open_byte_source(*source, file, inflater);
    std::thread producer([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return filled - emptied < SLOTS; });
            }
            const int slot = static_cast<int>(filled % SLOTS);
            sizes[slot] = read_bytes(*source, slots[slot], BLOCK);
            std::lock_guard<std::mutex> lock(mutex);
            if (sizes[slot] == 0) done = true;
            else ++filled;
            changed.notify_all();
            if (done) return;
        }
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return filled > emptied || done; });
            if (filled == emptied) break;
        }
        const int slot = static_cast<int>(emptied % SLOTS);
        consumer.take(slots[slot], sizes[slot]);
        pass.bytes += sizes[slot];
        std::lock_guard<std::mutex> lock(mutex);
        ++emptied;
        changed.notify_all();
    }
    producer.join();
    if (byte_source_error(*source) != nullptr) pass.error = byte_source_error(*source);
    close_byte_source(*source);
    fclose(file);
    return pass;
}

Pass read_fread(const char* path, Consumer* consumer)
{
    static uint8_t block[BLOCK];
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return {0, "cannot open"};
    Pass pass;
    for (size_t got; (got = fread(block, 1, BLOCK, file)) != 0;) {
        pass.bytes += got;
        if (consumer != nullptr) consumer->take(block, got);
    }
    fclose(file);
    return pass;
}

// The whole reader: events of the file, counted as `text_bytes` of text;
// `consumer` (when given) takes every run of bases.
Pass read_events(const char* path, uint64_t text_bytes, uint64_t& bases, Consumer* consumer = nullptr)
{
    auto reader = std::make_unique<SequenceReader>();
    if (!open_sequence_reader(*reader, path)) return {0, sequence_reader_error(*reader)};
    const uint8_t* codes;
    size_t count;
    SequenceEvent event;
    bases = 0;
    while ((event = next_sequence_event(*reader, &codes, &count)) == SEQUENCE_RECORD || event == SEQUENCE_BASES) {
        if (consumer != nullptr) consumer->take_codes(codes, count);
        bases += count;
    }
    Pass pass{text_bytes, event == SEQUENCE_ERROR ? sequence_reader_error(*reader) : ""};
    close_sequence_reader(*reader);
    return pass;
}

double baseline = 0;

template <class Run> void report(const char* name, Run run)
{
    double best = 1e30;
    uint64_t bytes = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double start = now();
        const Pass result = run();
        const double seconds = now() - start;
        if (!result.error.empty()) {
            printf("%-44s error: %s\n", name, result.error.c_str());
            return;
        }
        bytes = result.bytes;
        best = seconds < best ? seconds : best;
    }
    const double rate = bytes / best / 1e6;
    if (baseline == 0) baseline = rate;
    printf("%-44s %8.0f MB/s  %5.2fx fread\n", name, rate, rate / baseline);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: inflate_bench FILE.gz [BGZIP_FILE.gz]\n");
        return 2;
    }
    const char* gzip = argv[1];
    const std::string plain = std::string(gzip) + ".plain";
    {
        // The uncompressed copy for the baseline, made by the source itself.
        static uint8_t block[BLOCK];
        auto source = std::make_unique<ByteSource>();
        FILE* in = fopen(gzip, "rb");
        FILE* out = fopen(plain.c_str(), "wb");
        if (in == nullptr || out == nullptr) {
            fprintf(stderr, "inflate_bench: cannot open %s or write %s\n", gzip, plain.c_str());
            return 1;
        }
        open_byte_source(*source, in, INFLATE_ZLIB);
        for (size_t got; (got = read_bytes(*source, block, BLOCK)) != 0;) fwrite(block, 1, got, out);
        close_byte_source(*source);
        fclose(in);
        fclose(out);
    }
    uint64_t text_bytes = 0, bases = 0;
    if (FILE* file = fopen(plain.c_str(), "rb")) {
        fseek(file, 0, SEEK_END);
        text_bytes = static_cast<uint64_t>(ftell(file));
        fclose(file);
    }
    auto consumer = std::make_unique<Consumer>();
    Consumer* work = consumer.get();
    report("fread, uncompressed", [&] { return read_fread(plain.c_str(), nullptr); });
    report("ByteSource, uncompressed", [&] { return read_source(plain.c_str(), INFLATE_FASTEST, nullptr); });
    report("ByteSource, gzip, zlib", [&] { return read_source(gzip, INFLATE_ZLIB, nullptr); });
    report("ByteSource, gzip, fastest (ISA-L if built)", [&] { return read_source(gzip, INFLATE_FASTEST, nullptr); });
    if (argc > 2) {
        report("ByteSource, bgzip, zlib", [&] { return read_source(argv[2], INFLATE_ZLIB, nullptr); });
        report("ByteSource, bgzip, fastest", [&] { return read_source(argv[2], INFLATE_FASTEST, nullptr); });
    }
    report("SequenceReader events, uncompressed", [&] { return read_events(plain.c_str(), text_bytes, bases); });
    report("SequenceReader events, gzip fastest", [&] { return read_events(gzip, text_bytes, bases); });
    report("consumer alone (fread, uncompressed)", [&] { return read_fread(plain.c_str(), work); });
    report("gzip zlib + consumer, one thread", [&] { return read_source(gzip, INFLATE_ZLIB, work); });
    report("gzip zlib + consumer, two threads", [&] { return read_source_threaded(gzip, INFLATE_ZLIB, *work); });
    report("gzip fastest + consumer, one thread", [&] { return read_source(gzip, INFLATE_FASTEST, work); });
    report("gzip fastest + consumer, two threads",
           [&] { return read_source_threaded(gzip, INFLATE_FASTEST, *work); });
    report("SequenceReader + consumer, uncompressed",
           [&] { return read_events(plain.c_str(), text_bytes, bases, work); });
    report("SequenceReader + consumer, gzip fastest", [&] { return read_events(gzip, text_bytes, bases, work); });
    printf("(%llu bases; consumer checksum %llu)\n", static_cast<unsigned long long>(bases),
           static_cast<unsigned long long>(consumer->sum));
    remove(plain.c_str());
    return 0;
}
