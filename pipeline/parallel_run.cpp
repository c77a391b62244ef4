#include "parallel_run.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "../core/threads.h"
#include "../output/cds_records.h"
#include "chunk_memory.h"
#include "chunker.h"
#include "ordered_writer.h"

namespace {

struct Pipeline;

// A worker's own Run and the kept start of the circular record it translates.
struct Worker {
    Pipeline* pipeline = nullptr;
    Run* run = nullptr; // new_run()'s: only the pages it touches take memory
    Chunk* chunk = nullptr; // the chunk being translated
    RingStart ring;
    std::unique_ptr<RecordBatch> batch; // null: records one by one
    MemberInflater inflater; // for the members of a bgzip input
    Thread thread;
};

struct Pipeline {
    const RunSettings& settings;
    InputFiles& input;
    std::mutex input_mutex; // held by the worker cutting the next chunk
    Chunker chunker;
    OrderedWriter writer;
    ChunkMemory memory;
    std::vector<std::unique_ptr<char[]>> cds_rooms; // each chunk's, with --cds
    std::vector<std::unique_ptr<Worker>> workers;
};

Chunk* take_for_worker(void* worker)
{
    Worker& taker = *static_cast<Worker*>(worker);
    return take_free_chunk(taker.pipeline->writer.stage, &taker);
}

bool output_failed(void* worker) { return static_cast<Worker*>(worker)->pipeline->writer.failed.load(); }

uint64_t proteins_written(void* worker) { return static_cast<Worker*>(worker)->pipeline->writer.proteins.load(); }

int drain_worker_records(void* worker, const char* bytes, size_t size)
{
    Worker& drainer = *static_cast<Worker*>(worker);
    return drain_into_chunk(drainer.pipeline->writer, *drainer.chunk, bytes, size);
}

int drain_worker_cds(void* worker, const char* bytes, size_t size)
{
    Worker& drainer = *static_cast<Worker*>(worker);
    return drain_into_chunk(drainer.pipeline->writer, *drainer.chunk, bytes, size, true);
}

// Takes the input lock. While another worker holds it, inflates bgzip
// members it will read: their inflating is shared out so, and only the
// cutting of chunks takes turns.
std::unique_lock<std::mutex> lock_input(Worker& worker)
{
    Pipeline& pipeline = *worker.pipeline;
    std::unique_lock<std::mutex> lock(pipeline.input_mutex, std::try_to_lock);
    while (!lock.owns_lock()) {
        if (inflate_waiting_input(pipeline.input, worker.inflater))
            lock.try_lock();
        else
            lock.lock();
    }
    return lock;
}

// Cuts a chunk, translates it and has it written, until the input is done.
void work(Worker& worker);

void* run_worker(void* worker)
{
    work(*static_cast<Worker*>(worker));
    return nullptr;
}

void work(Worker& worker)
{
    Pipeline& pipeline = *worker.pipeline;
    const ChunkSupply supply = {take_for_worker, output_failed, proteins_written, &worker};
    for (;;) {
        Chunk* chunk;
        {
            const std::unique_lock<std::mutex> lock = lock_input(worker);
            chunk = next_chunk(pipeline.chunker, pipeline.input, supply);
            if (chunk != nullptr) hand_out_chunk(pipeline.writer.stage, *chunk);
        }
        if (chunk == nullptr) return;
        worker.chunk = chunk;
        translate_chunk(pipeline.settings, *worker.run, worker.ring, worker.batch.get(), *chunk);
        finish_chunk(pipeline.writer.stage, *chunk);
    }
}

// Sets up the chunks and a Run per worker, and starts the threads: false
// when the memory or the first thread cannot be had.
bool start(Pipeline& pipeline, const Run& run, int threads)
{
    const size_t bases = chunk_bases();
    if (!start_chunker(pipeline.chunker, pipeline.settings, run.translation.codon_pairs, bases)) return false;
    // Each worker's chunk, the one being filled, and one finished early per
    // worker.
    if (!allocate_chunks(pipeline.memory, 2 * threads + 1, bases)) return false;
    const bool cds = run.sink.cds != nullptr;
    for (auto& chunk : pipeline.memory.chunks) {
        if (cds) {
            pipeline.cds_rooms.emplace_back(new (std::nothrow) char[CHUNK_CDS_BYTES]);
            chunk->cds_output = pipeline.cds_rooms.back().get();
            if (chunk->cds_output == nullptr) return false;
        }
        add_free_chunk(pipeline.writer.stage, *chunk);
    }
    start_ordered_writer(pipeline.writer, run.sink.output, cds ? run.sink.cds->output : nullptr);
    for (int i = 0; i < threads; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->pipeline = &pipeline;
        if (!start_member_inflater(worker->inflater)) return false;
        // The main run's, its records drained into the worker's chunks.
        RunConfig config = run.config;
        config.drain = drain_worker_records;
        config.drain_context = worker.get();
        worker->run = new_run(config);
        if (worker->run == nullptr) return false;
        // Batched records are translated side by side, not through the
        // history of bases that coding sequences are cut from.
        if (batching_applies(pipeline.settings) && !cds) worker->batch.reset(new (std::nothrow) RecordBatch);
        Run& own = *worker->run;
        if (cds) {
            own.sink.history = static_cast<BaseHistory*>(malloc(sizeof(BaseHistory)));
            if (own.sink.history == nullptr) {
                free_run(worker->run);
                worker->run = nullptr;
                return false;
            }
            own.cds = run.cds;
            own.cds.output = nullptr;
            own.cds.drain = drain_worker_cds;
            own.cds.drain_context = worker.get();
            own.cds.buffer.used = 0;
            own.sink.cds = &own.cds;
        }
        pipeline.workers.push_back(std::move(worker));
    }
    // The threads that do start read everything: one is enough.
    for (auto& worker : pipeline.workers)
        if (!start_thread(worker->thread, run_worker, worker.get())) break;
    return pipeline.workers.front()->thread.running;
}

// Waits for every chunk to be written and ends the threads.
void finish(Pipeline& pipeline)
{
    for (auto& worker : pipeline.workers) {
        join_thread(worker->thread);
        end_member_inflater(worker->inflater);
        if (worker->run != nullptr) free(worker->run->sink.history);
        free_run(worker->run);
    }
}

} // namespace

int read_files_in_parallel(const RunSettings& settings, Run& run, InputFiles& input, int threads)
{
    // The workers decompress in turn as they cut chunks (a bgzip input's
    // members, any worker while another cuts): a decompressing thread besides
    // them would leave more threads than cores, and they would wait on it (on
    // two cores and a gzip genome, -j 2 took 12% longer so).
    input.decompression = DECOMPRESS_SHARED;
    Pipeline pipeline{settings, input, {}, {}, {}, {}, {}, {}};
    const bool started = start(pipeline, run, threads);
    finish(pipeline);
    if (!started) {
        input.decompression = DECOMPRESS_AHEAD; // for the one-thread loop that reads instead
        return -1;
    }
    if (input.open) stop_input(input);
    // Everything read before the reading ended is written by now.
    if (input.status != STATUS_NORMAL) {
        clear_progress(*input.progress);
        fputs(input.message.c_str(), stderr);
    }
    run.sink.proteins_written += pipeline.writer.proteins.load();
    run.long_regions += pipeline.writer.long_regions;
    if (pipeline.writer.output_error != 0 && run.sink.output_error == 0) run.sink.output_error = pipeline.writer.output_error;
    if (pipeline.writer.cds_error != 0 && run.sink.cds->output_error == 0) run.sink.cds->output_error = pipeline.writer.cds_error;
    return input.status;
}
