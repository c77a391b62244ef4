#include "parallel_run.h"

#include <stdio_ext.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../input/base_filter.h"
#include "../core/huge_pages.h"
#include "../input/sequence_reader.h"
#include "../output/record_format.h"
#include "../translate/frame_buffers.h"
#include "record_names.h"
#include "record_translation.h"

namespace {

// A chunk ends before a record start once its names or record starts reach
// these; a record's name and identifier take at most NAME_BYTES.
constexpr size_t CHUNK_NAME_BYTES = size_t{1} << 19;
constexpr size_t CHUNK_RECORDS = size_t{1} << 14;
constexpr size_t NAME_BYTES = SequenceReader::NAME_CAPACITY + 1 + RECORD_ID_CAPACITY;

constexpr size_t LOOKBACK_IN_PAGE = size_t{128} << 10; // see Pipeline::start()
static_assert(LOOKBACK_IN_PAGE + WORK_CHUNK_BASES + CHUNK_OUTPUT_BYTES <= HUGE_PAGE);

struct Worker;

struct RecordStart {
    size_t offset; // index in the chunk's bases of the record's first base
    size_t name;   // index in the chunk's names: the name, then the identifier
    bool circular;
};

// A piece of the input: bases and record starts of one FILE, and, when it
// begins inside a record, the lookback before its first base. Chunks are
// allocated once and used again and again.
struct Chunk {
    // Filled by the reader.
    uint64_t number = 0; // place in input order
    const char* file = nullptr;
    bool continues = false;      // begins inside the record named at names[0], after its lookback
    bool continued_circular = false; // that record is circular
    bool has_ring = false;       // and ends in this chunk: `ring` holds its start
    RingStart ring;
    uint64_t lookback_start = 0; // record position of the lookback's first base
    size_t lookback = 0;         // lookback bases, just below bases()
    uint8_t skipped_frames = 0;
    size_t count = 0;            // bases of the chunk
    bool finishes = false;       // the chunk's last record ends with it
    std::vector<RecordStart> records;
    std::vector<char> names;
    uint8_t* storage = nullptr;   // LOOKBACK_LIMIT bases of lookback room, then the chunk's bases
    const Worker* user = nullptr; // the worker that filled it last

    // Filled by the worker.
    char* output = nullptr; // CHUNK_OUTPUT_BYTES
    size_t output_used = 0;
    bool writes_directly = false; // the output went past its room, and straight out
    // Stretches left out that ended in the chunk, in order; and the first base
    // of each frame's stretch still being left out at its end (0: none;
    // STRETCH_BEGAN_BEFORE: one that began before the chunk).
    std::vector<LongStretch> stretches;
    uint64_t open_stretch_first[6] = {};
    uint64_t proteins = 0;
    uint64_t long_regions = 0;
    bool done = false;

    uint8_t* bases() { return storage + LOOKBACK_LIMIT; }
    const uint8_t* bases() const { return storage + LOOKBACK_LIMIT; }

    void start(const char* path)
    {
        file = path;
        continues = false;
        continued_circular = false;
        has_ring = false;
        lookback = 0;
        lookback_start = 0;
        skipped_frames = 0;
        count = 0;
        finishes = false;
        records.clear();
        names.clear();
        done = false;
    }

    // A record's name as written, then its identifier.
    void add_names(const char* name, const char* id)
    {
        names.insert(names.end(), name, name + strlen(name) + 1);
        names.insert(names.end(), id, id + strlen(id) + 1);
    }

    // No more record starts: another one begins a new chunk.
    bool full(size_t capacity) const
    {
        return count >= capacity || names.size() + NAME_BYTES > CHUNK_NAME_BYTES || records.size() >= CHUNK_RECORDS;
    }
};

class Pipeline;

// A worker's own Run and the stream its chunk's output goes to.
struct Worker {
    Pipeline* pipeline = nullptr;
    Run* run = nullptr; // malloc'd: only the pages it touches take memory
    FILE* output = nullptr;
    Chunk* chunk = nullptr; // the chunk being translated
    RingStart ring;         // the start of the circular record being translated
    std::thread thread;
};

// A record's identifier, stored after its name.
const char* id_after(const char* name) { return name + strlen(name) + 1; }

// What regions closed by the lookback would write: nothing.
void drop_record(RecordSink&, const ProteinRecord&) {}
const RecordFormat DROPPED_RECORDS = {nullptr, drop_record, nullptr};

// Every worker reads its own chunk (one at a time, under input_mutex_),
// translates it, and writes the finished chunks that are next in input
// order (one writer at a time). A chunk finished early waits for the worker
// that finishes the one before it to write it too.
class Pipeline {
public:
    Pipeline(const RunSettings& settings, Run& run, RecordNames& names, Progress& progress, char* const* files,
             int file_count)
        : settings_(settings), run_(run), names_(names), progress_(progress), files_(files), file_count_(file_count)
    {
    }

    ~Pipeline() { unmap_huge_pages(chunk_memory_); }

    bool start(int threads);
    // Waits for every chunk to be written, ends the threads and reports what
    // ended the reading; returns the status to end with.
    int finish();
    bool output_failed() const { return failed_.load(); }
    int output_error() const { return output_error_; }
    uint64_t long_regions() const { return long_regions_; }
    uint64_t proteins() const { return proteins_.load(); }

    // Called by a worker whose chunk outgrows its output room.
    void wait_for_turn(uint64_t number);
    // Called by the one thread whose turn it is to write.
    void write_output(const char* bytes, size_t size);

private:
    void work(Worker& worker);
    void translate_chunk(Worker& worker, Chunk& chunk);
    void write_in_order(Chunk* chunk);
    void tell_stretches(const Chunk& chunk);

    // Reading, with input_mutex_ held.
    Chunk* read_chunk(const Worker& worker);
    bool open_next_file();
    void end_file(int status, const char* message);
    Chunk* take_chunk(const Worker& worker, const char* path);
    Chunk* hand_out(Chunk* chunk, bool finishes);
    Chunk* hand_out_filling(bool finishes);
    void cut_inside_record(const Chunk& chunk);
    Chunk* continue_record(const Worker& worker, const char* path);
    void end_continued_record();

    const RunSettings& settings_;
    Run& run_;
    RecordNames& names_;
    Progress& progress_;
    char* const* files_;
    const int file_count_;
    size_t chunk_bases_ = WORK_CHUNK_BASES;

    HugePages chunk_memory_; // the chunks' storage and output
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<std::unique_ptr<Worker>> workers_;

    // The reading state.
    std::mutex input_mutex_;
    SequenceReader* reader_ = nullptr;
    int file_index_ = -1;
    bool file_open_ = false;
    bool input_done_ = false;
    char record_id_[RECORD_ID_CAPACITY] = {}; // the identifier of the record being read
    Chunk* filling_ = nullptr;           // the chunk being filled
    // The record cut at the end of the last chunk, which the next chunk
    // continues; the worker that fills that chunk takes it (see take_chunk()).
    bool cut_record_ = false;
    bool cut_circular_ = false;
    std::string cut_name_;
    std::string cut_id_;
    // The record being read: whether it is circular, and then its start.
    bool record_circular_ = false;
    RingStart record_ring_;
    Lookback cut_lookback_ = {};
    size_t cut_lookback_count_ = 0;
    std::unique_ptr<uint8_t[]> cut_lookback_bases_; // LOOKBACK_LIMIT
    const uint8_t* pending_ = nullptr;   // bases of the last event not yet in a chunk
    size_t pending_count_ = 0;
    uint64_t bases_done_ = 0;
    int status_ = STATUS_NORMAL;
    std::string message_;                // what ended the reading, for standard error at the end

    // Chunks handed out and not yet written, and the free ones.
    std::mutex mutex_;
    std::condition_variable chunk_written_; // for readers waiting for a free chunk and workers waiting for their turn
    std::deque<Chunk*> unwritten_;          // in input order
    std::vector<Chunk*> free_;
    uint64_t handed_out_ = 0;
    uint64_t written_ = 0;
    bool writing_ = false;                  // a worker is writing the finished chunks at the head

    std::atomic<bool> failed_{false};
    int output_error_ = 0;
    uint64_t long_regions_ = 0;
    std::atomic<uint64_t> proteins_{0};
    // The first base of each frame's stretch being left out, as the chunks
    // written so far tell it (only the writer uses it).
    uint64_t stretch_first_[6] = {};
};

ssize_t write_chunk_output(void* cookie, const char* bytes, size_t size)
{
    Worker& worker = *static_cast<Worker*>(cookie);
    Chunk& chunk = *worker.chunk;
    if (!chunk.writes_directly && chunk.output_used + size > CHUNK_OUTPUT_BYTES) {
        worker.pipeline->wait_for_turn(chunk.number);
        worker.pipeline->write_output(chunk.output, chunk.output_used);
        chunk.output_used = 0;
        chunk.writes_directly = true;
    }
    if (chunk.writes_directly) {
        worker.pipeline->write_output(bytes, size);
    } else {
        memcpy(chunk.output + chunk.output_used, bytes, size);
        chunk.output_used += size;
    }
    return static_cast<ssize_t>(size);
}

void keep_stretch(void* chunk, const LongStretch& stretch)
{
    static_cast<Chunk*>(chunk)->stretches.push_back(stretch);
}

// An unbuffered stream that hands every write to `write`. Only its worker
// uses it, so it goes without stdio's lock.
FILE* open_chunk_stream(Worker& worker, cookie_write_function_t* write)
{
    FILE* stream = fopencookie(&worker, "w", cookie_io_functions_t{nullptr, write, nullptr, nullptr});
    if (stream == nullptr) return nullptr;
    setvbuf(stream, nullptr, _IONBF, 0);
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    return stream;
}

bool Pipeline::start(int threads)
{
    static SequenceReader reader;
    reader_ = &reader;
    chunk_bases_ = chunk_bases();
    cut_lookback_bases_.reset(new (std::nothrow) uint8_t[LOOKBACK_LIMIT]);
    if (cut_lookback_bases_ == nullptr) return false;
    // Each worker's chunk, the one being filled, and one finished early per
    // worker.
    const int chunk_count = 2 * threads + 1;
    // Each chunk has a huge page for its bases and output room: the bases
    // begin LOOKBACK_IN_PAGE into it, so that a typical lookback shares it
    // too, and the output room follows them. A longer lookback, up to
    // LOOKBACK_LIMIT, reaches into the pages before, which only it touches.
    if (chunk_bases_ > SIZE_MAX / 8 / static_cast<size_t>(chunk_count)) return false;
    const size_t bases_room = (chunk_bases_ + 63) / 64 * 64;
    const size_t before = (LOOKBACK_LIMIT - LOOKBACK_IN_PAGE + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const size_t stride =
        before + (LOOKBACK_IN_PAGE + bases_room + CHUNK_OUTPUT_BYTES + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    // The chunks' memory, in one mapping on huge pages: a chunk's memory is
    // first touched within the run, and where first touches are slow (some
    // 10 us per 4 KiB page on the virtual machines measured, about 3 ms of a
    // 90 ms run at two threads) a huge page costs one fault for 2 MiB.
    if (!map_huge_pages(chunk_memory_, static_cast<size_t>(chunk_count) * stride)) return false;
    char* memory = chunk_memory_.memory;
    for (int i = 0; i < chunk_count; ++i) {
        auto chunk = std::make_unique<Chunk>();
        uint8_t* bases = reinterpret_cast<uint8_t*>(memory + i * stride + before + LOOKBACK_IN_PAGE);
        chunk->storage = bases - LOOKBACK_LIMIT;
        chunk->output = reinterpret_cast<char*>(bases + bases_room);
        chunk->names.reserve(CHUNK_NAME_BYTES);
        chunk->records.reserve(CHUNK_RECORDS);
        free_.push_back(chunk.get());
        chunks_.push_back(std::move(chunk));
    }
    for (int i = 0; i < threads; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->pipeline = this;
        worker->run = static_cast<Run*>(malloc(sizeof(Run)));
        worker->output = open_chunk_stream(*worker, write_chunk_output);
        if (worker->run == nullptr || worker->output == nullptr) {
            free(worker->run);
            if (worker->output != nullptr) fclose(worker->output);
            return false;
        }
        Run& run = *worker->run;
        connect_run(run);
        memcpy(run.translation.codon_pairs, run_.translation.codon_pairs, sizeof run.translation.codon_pairs);
        run.translation.true_positions = run_.translation.true_positions;
        run.sink.format = run_.sink.format;
        run.sink.output = worker->output;
        run.sink.output_error = 0;
        run.sink.gather_records = true;
        run.sink.ring_length = 0;
        workers_.push_back(std::move(worker));
    }
    try {
        for (auto& worker : workers_) worker->thread = std::thread([this, &worker] { work(*worker); });
    } catch (const std::system_error&) {
        // The threads that did start read everything.
        return !workers_.empty() && workers_.front()->thread.joinable();
    }
    return true;
}

int Pipeline::finish()
{
    for (auto& worker : workers_) {
        if (worker->thread.joinable()) worker->thread.join();
        fclose(worker->output);
        free(worker->run);
    }
    if (file_open_) close_sequence_reader(*reader_);
    // Everything read before the reading ended is written by now.
    if (!message_.empty()) {
        clear_progress(progress_);
        fputs(message_.c_str(), stderr);
    }
    return status_;
}

void Pipeline::work(Worker& worker)
{
    for (;;) {
        Chunk* chunk;
        {
            std::lock_guard<std::mutex> lock(input_mutex_);
            chunk = read_chunk(worker);
        }
        if (chunk == nullptr) return;
        translate_chunk(worker, *chunk);
        write_in_order(chunk);
    }
}

void Pipeline::translate_chunk(Worker& worker, Chunk& chunk)
{
    Run& run = *worker.run;
    worker.chunk = &chunk;
    chunk.output_used = 0;
    chunk.writes_directly = false;
    chunk.stretches.clear();
    run.sink.proteins_written = 0;
    run.long_regions = 0;

    RecordState record;
    record.file = chunk.file;
    record.ring = &worker.ring;
    const uint8_t* bases = chunk.bases();
    if (chunk.continues) {
        // The lookback brings every frame to where one thread has it at the
        // chunk's first base; what it closes was written with the chunk
        // before, and what it reports too.
        resume_record(run, record, chunk.names.data(), id_after(chunk.names.data()), chunk.lookback_start,
                      chunk.continued_circular);
        run.sink.format = &DROPPED_RECORDS;
        translate_record_bases(settings_, run, record, bases - chunk.lookback, chunk.lookback);
        // A frame still left out began its stretch before the chunk: the
        // writer knows where, if it is a stretch that was counted.
        for (int frame = 0; frame < 6; ++frame) {
            if ((chunk.skipped_frames >> frame & 1) != 0) skip_region(run.translation, frame);
            if (run.translation.frames[frame].skipping) record.stretch_first[frame] = STRETCH_BEGAN_BEFORE;
        }
        run.sink.format = run_.sink.format;
        run.sink.proteins_written = 0;
        if (chunk.has_ring) worker.ring = chunk.ring;
    }
    record.report_stretch = keep_stretch;
    record.report_context = &chunk;
    size_t done = 0;
    for (const RecordStart& start : chunk.records) {
        translate_record_bases(settings_, run, record, bases + done, start.offset - done);
        done = start.offset;
        finish_record(settings_, run, record);
        const char* name = chunk.names.data() + start.name;
        start_record(run, record, name, id_after(name), start.circular);
    }
    translate_record_bases(settings_, run, record, bases + done, chunk.count - done);
    if (chunk.finishes) finish_record(settings_, run, record);
    for (int frame = 0; frame < 6; ++frame)
        chunk.open_stretch_first[frame] = !chunk.finishes && run.translation.frames[frame].skipping ? record.stretch_first[frame] : 0;
    write_records(run.sink);
    chunk.proteins = run.sink.proteins_written;
    chunk.long_regions = run.long_regions;
}

void Pipeline::wait_for_turn(uint64_t number)
{
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_written_.wait(lock, [this, number] { return written_ == number; });
}

void Pipeline::write_output(const char* bytes, size_t size)
{
    if (size == 0 || failed_.load()) return;
    if (fwrite(bytes, 1, size, run_.sink.output) != size) {
        output_error_ = errno != 0 ? errno : EIO;
        failed_.store(true);
    }
}

// Marks the chunk finished and, unless another worker is at it, writes the
// finished chunks at the head of the input order. The head is checked and
// `writing_` given up under one hold of the lock, so a chunk finished
// meanwhile is never left behind.
void Pipeline::write_in_order(Chunk* chunk)
{
    std::unique_lock<std::mutex> lock(mutex_);
    chunk->done = true;
    if (writing_) return;
    writing_ = true;
    while (!unwritten_.empty() && unwritten_.front()->done) {
        Chunk* head = unwritten_.front();
        lock.unlock();
        write_output(head->output, head->output_used);
        // After a failed write the run ends, as on one thread, with the
        // messages up to it.
        if (!failed_.load()) tell_stretches(*head);
        proteins_.fetch_add(head->proteins);
        lock.lock();
        long_regions_ += head->long_regions;
        unwritten_.pop_front();
        free_.push_back(head);
        ++written_;
        chunk_written_.notify_all();
    }
    writing_ = false;
}

// Tells the stretches left out that ended in `chunk`, written next: one that
// began before the chunk takes its first base from the chunk that counted
// it, and is no stretch to tell if none did (a circular record's first
// regions are left out too).
void Pipeline::tell_stretches(const Chunk& chunk)
{
    for (LongStretch stretch : chunk.stretches) {
        if (stretch.first == 0) {
            stretch.first = stretch_first_[stretch.frame];
            stretch_first_[stretch.frame] = 0;
            if (stretch.first == 0) continue;
        }
        print_long_stretch(stderr, stretch);
    }
    for (int frame = 0; frame < 6; ++frame)
        if (chunk.open_stretch_first[frame] != STRETCH_BEGAN_BEFORE)
            stretch_first_[frame] = chunk.open_stretch_first[frame];
}

// Takes a free chunk for `worker` to fill: the one it filled last if free,
// whose memory is likely still in its core's cache, else the latest freed.
Chunk* Pipeline::take_chunk(const Worker& worker, const char* path)
{
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_written_.wait(lock, [this] { return !free_.empty(); });
    size_t pick = free_.size() - 1;
    for (size_t i = 0; i < free_.size(); ++i)
        if (free_[i]->user == &worker) pick = i;
    Chunk* chunk = free_[pick];
    free_[pick] = free_.back();
    free_.pop_back();
    lock.unlock();
    chunk->start(path);
    chunk->user = &worker;
    return chunk;
}

// Gives the chunk its place in input order; returns it.
Chunk* Pipeline::hand_out(Chunk* chunk, bool finishes)
{
    chunk->finishes = finishes;
    std::lock_guard<std::mutex> lock(mutex_);
    chunk->number = handed_out_++;
    unwritten_.push_back(chunk);
    return chunk;
}

// Hands out the chunk being filled, if there is one; returns it or null.
Chunk* Pipeline::hand_out_filling(bool finishes)
{
    Chunk* chunk = filling_;
    filling_ = nullptr;
    return chunk != nullptr ? hand_out(chunk, finishes) : nullptr;
}

// The chunk is full and its record goes on: keeps the lookback found in it
// for the chunk that continues the record.
void Pipeline::cut_inside_record(const Chunk& chunk)
{
    // The record's bases at hand: from its start in this chunk, or from this
    // chunk's own lookback.
    const uint8_t* record_bases;
    uint64_t first_position;
    const char* name;
    if (!chunk.records.empty()) {
        record_bases = chunk.bases() + chunk.records.back().offset;
        first_position = 1;
        name = chunk.names.data() + chunk.records.back().name;
        cut_circular_ = chunk.records.back().circular;
    } else {
        record_bases = chunk.bases() - chunk.lookback;
        first_position = chunk.lookback_start;
        name = chunk.names.data();
        cut_circular_ = chunk.continued_circular;
    }
    const size_t at_hand = static_cast<size_t>(chunk.bases() + chunk.count - record_bases);
    cut_lookback_ = find_lookback(run_.translation.codon_pairs, record_bases, at_hand, first_position, settings_.gap);
    const size_t skipped = static_cast<size_t>(cut_lookback_.start - first_position);
    cut_lookback_count_ = at_hand - skipped;
    memcpy(cut_lookback_bases_.get(), record_bases + skipped, cut_lookback_count_);
    cut_name_ = name;
    cut_id_ = id_after(name);
    cut_record_ = true;
}

// Starts the chunk that continues the record cut at the last chunk's end.
Chunk* Pipeline::continue_record(const Worker& worker, const char* path)
{
    Chunk* next = take_chunk(worker, path);
    next->continues = true;
    next->continued_circular = cut_circular_;
    next->add_names(cut_name_.c_str(), cut_id_.c_str());
    next->lookback_start = cut_lookback_.start;
    next->lookback = cut_lookback_count_;
    next->skipped_frames = cut_lookback_.skipped_frames;
    memcpy(next->bases() - next->lookback, cut_lookback_bases_.get(), next->lookback);
    cut_record_ = false;
    return next;
}

// The record being read ends: a chunk that continues it from an earlier one,
// and is circular, carries its start to the worker that ends it.
void Pipeline::end_continued_record()
{
    if (filling_ != nullptr && filling_->continues && filling_->records.empty() && filling_->continued_circular) {
        filling_->ring = record_ring_;
        filling_->has_ring = true;
    }
}

// Opens the next FILE; false when there is none, the output failed, or it
// cannot be opened (which ends the reading).
bool Pipeline::open_next_file()
{
    if (++file_index_ >= file_count_ || output_failed()) return false;
    const char* path = files_[file_index_];
    if (const char* reason = open_input_file(*reader_, path); reason != nullptr) {
        end_file(STATUS_BAD_ANSWER, reason);
        return false;
    }
    file_open_ = true;
    progress_.file_size = known_file_size(path);
    return true;
}

// Ends the reading of the current FILE: for good, with a status and message,
// when something went wrong.
void Pipeline::end_file(int status, const char* message)
{
    if (file_open_) close_sequence_reader(*reader_);
    file_open_ = false;
    progress_.bases_before = bases_done_;
    if (status == STATUS_NORMAL) return;
    status_ = status;
    message_ = std::string("orfweigh: ") + files_[file_index_] + ": " + message + "\n";
    input_done_ = true;
}

// As the single-thread loop reads the FILEs, with the same messages and
// statuses: reads on until a chunk is ready and returns it, handed out; null
// once the input is done. A message that ends the reading is printed when
// every chunk before it is written.
Chunk* Pipeline::read_chunk(const Worker& worker)
{
    for (;;) {
        if (input_done_) return nullptr;
        const char* path = file_index_ >= 0 && file_index_ < file_count_ ? files_[file_index_] : nullptr;
        while (pending_count_ > 0) {
            if (filling_ == nullptr && cut_record_) {
                filling_ = continue_record(worker, path);
            } else if (filling_ == nullptr) {
                // The reader begins every record with its start; this is only for safety.
                filling_ = take_chunk(worker, path);
                filling_->records.push_back(RecordStart{0, 0, record_circular_});
                filling_->add_names(sequence_record_name(*reader_), record_id_);
            }
            if (filling_->count == chunk_bases_) {
                Chunk* full = filling_;
                filling_ = nullptr;
                cut_inside_record(*full);
                return hand_out(full, false);
            }
            const size_t room = chunk_bases_ - filling_->count;
            const size_t n = pending_count_ < room ? pending_count_ : room;
            memcpy(filling_->bases() + filling_->count, pending_, n);
            filling_->count += n;
            pending_ += n;
            pending_count_ -= n;
        }
        if (!file_open_) {
            if (open_next_file()) continue;
            input_done_ = true;
            return hand_out_filling(false);
        }
        // Bases go straight into the chunk being filled where they fit.
        reader_->out = filling_ != nullptr ? filling_->bases() + filling_->count : nullptr;
        reader_->out_room = filling_ != nullptr ? chunk_bases_ - filling_->count : 0;
        const uint8_t* bases = nullptr;
        size_t count = 0;
        const SequenceEvent event = next_sequence_event(*reader_, &bases, &count);
        if (event == SEQUENCE_BASES) {
            bases_done_ += count;
            if (record_circular_ && !record_ring_.complete)
                keep_ring_start(record_ring_, run_.translation.codon_pairs, settings_.gap, bases, count);
            if (filling_ != nullptr && bases == filling_->bases() + filling_->count) {
                filling_->count += count;
            } else {
                pending_ = bases;
                pending_count_ = count;
            }
            update_progress(progress_, bases_done_, proteins(), sequence_bytes_consumed(*reader_));
            if (output_failed()) {
                // The output reports it.
                pending_count_ = 0;
                end_file(STATUS_NORMAL, nullptr);
                input_done_ = true;
            }
            continue;
        }
        if (event == SEQUENCE_RECORD) {
            end_continued_record();
            record_circular_ = record_is_circular(settings_, sequence_record_marked_circular(*reader_));
            clear_ring_start(record_ring_);
            Chunk* full = nullptr;
            if (filling_ != nullptr && filling_->full(chunk_bases_)) {
                full = filling_;
                filling_ = nullptr;
            }
            if (filling_ == nullptr) filling_ = take_chunk(worker, path);
            const char* name = sequence_record_name(*reader_);
            identify_record(names_, progress_, path, name, record_id_);
            filling_->records.push_back(RecordStart{filling_->count, filling_->names.size(), record_circular_});
            filling_->add_names(name, record_id_);
            if (full != nullptr) return hand_out(full, true);
            continue;
        }
        if (event == SEQUENCE_END) {
            end_continued_record();
            end_file(STATUS_NORMAL, nullptr);
            if (Chunk* last = hand_out_filling(true); last != nullptr) return last;
            continue;
        }
        // A read error: what was read before it is written, its last record
        // left open, as on one thread.
        end_file(STATUS_IO_ERROR, sequence_reader_error(*reader_));
        if (Chunk* last = hand_out_filling(false); last != nullptr) return last;
    }
}

} // namespace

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

int read_files_in_parallel(const RunSettings& settings, Run& run, RecordNames& names, char* const* files,
                           int file_count, int threads, Progress& progress)
{
    Pipeline pipeline(settings, run, names, progress, files, file_count);
    if (!pipeline.start(threads)) {
        pipeline.finish();
        return -1;
    }
    const int status = pipeline.finish();
    run.sink.proteins_written += pipeline.proteins();
    run.long_regions += pipeline.long_regions();
    if (pipeline.output_error() != 0 && run.sink.output_error == 0) run.sink.output_error = pipeline.output_error();
    return status;
}
