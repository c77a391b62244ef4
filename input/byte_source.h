// Byte source: the bytes of one open file, decompressed when the file is
// gzip (also bgzip and other multi-member files), bzip2, xz or zstd.
//
// The format is told by the first bytes, never by a file name, so standard
// input and pipes are read the same way. Reading goes through the FILE*'s
// own buffer, so bytes that stdio had already buffered (answers read from
// standard input before the sequence) are not lost. Memory is fixed: one
// input block, the decompressor's state, and for bzip2, xz and zstd what
// their libraries allocate for the stream's window.
//
// Damage is an error, never a short stream: a stream cut short, changed
// bytes, or anything but zero bytes after the last gzip or bzip2 stream (gzip
// too ignores such padding). A bgzip file must end with its empty end-of-file
// member; a plain multi-member gzip cut exactly between two members is the
// one damage that cannot be seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A bgzip member's largest size, and the most it inflates to.
constexpr size_t BGZF_MEMBER_MAX = 1 << 16;

enum ByteFormat { BYTES_PLAIN, BYTES_GZIP, BYTES_BZIP2, BYTES_XZ, BYTES_ZSTD };

// Which inflater reads gzip: the fastest the build has (ISA-L's igzip when it
// was found at build time, zlib otherwise), or zlib in any case.
enum GzipInflater { INFLATE_FASTEST, INFLATE_ZLIB };

struct ByteSource {
    static constexpr size_t INPUT_SIZE = 1 << 16;
    static constexpr size_t DECODER_SIZE = 96 << 10; // ISA-L's inflate state is the largest, 85 KiB
    FILE* file;
    ByteFormat format;
    bool use_isal;
    bool decoder_ready;  // the decoder's state is set up and must be freed
    bool at_eof;         // the file has no more bytes
    bool finished;       // the last stream ended cleanly and nothing follows
    bool stream_ended;   // a compressed stream just ended; another may follow
    bool bgzf;           // gzip written by bgzip: it must end with an empty member
    uint64_t stream_output; // bytes given out of the current stream
    uint64_t consumed;   // bytes read from the file
    size_t input_next, input_end;
    // File bytes taken ahead of the decoder (bgzip members read whole by
    // read_bgzf_member()) that it reads first when resume_decoding() hands
    // the file back to it: what `replay` gives, then `kept` (the rest of the
    // input block when it took over), then the file.
    bool replaying;
    size_t (*replay)(void* context, uint8_t* into, size_t count);
    void* replay_context;
    const uint8_t* kept;
    size_t kept_size;
    uint64_t replay_offset; // the file offset of the next byte given back
    bool file_ended;        // at_eof, while the bytes taken ahead are read
    const char* error;   // nullptr while reading goes well
    char error_text[160];
    uint8_t input[INPUT_SIZE];
    // The decompressor's state (z_stream, ISA-L's inflate_state, bz_stream,
    // lzma_stream or a ZSTD_DCtx pointer), kept here so that this header
    // needs none of their headers.
    alignas(16) unsigned char decoder[DECODER_SIZE];
};

// Starts reading `file` (already open: standard input, a pipe, a regular
// file) from its current position, with gzip read by `inflater`. Any earlier
// stream of `source` must have been ended with close_byte_source().
void open_byte_source(ByteSource& source, FILE* file, GzipInflater inflater = INFLATE_FASTEST);

// Fills out[0 .. capacity) with the next bytes; returns the count, which is 0
// only at the end of the input or on an error.
size_t read_bytes(ByteSource& source, uint8_t* out, size_t capacity);

// nullptr while no error; otherwise the reason as one short phrase, without
// the file's name.
const char* byte_source_error(const ByteSource& source);

bool byte_source_compressed(const ByteSource& source);

// Frees what the decompressor allocated; the FILE* stays open.
void close_byte_source(ByteSource& source);

// bgzip members can be inflated apart from each other, on any thread: the
// size of each is in its header.
enum MemberRead {
    MEMBER_WHOLE, // a whole member
    MEMBER_CUT,   // the file ended (or failed) within the member
    MEMBER_NONE,  // the next bytes begin no member written by bgzip, or there are none: nothing taken
};

// Takes the next member of a bgzip file from the file into raw[0 ..
// BGZF_MEMBER_MAX), unread: *size gets its size in bytes and, for a whole
// member, *inflated_size the size its trailer gives. From the first call on
// read_bytes() may not be called until resume_decoding() has been.
MemberRead read_bgzf_member(ByteSource& source, uint8_t* raw, size_t* size, uint32_t* inflated_size);

// Hands the file back to read_bytes() after members taken with
// read_bgzf_member(), as if it had decoded them itself: `after_member` when
// it resumes after a member that gave `last_output` bytes (else it begins the
// file's first member). `replay` first gives back the `replay_size` bytes of
// members taken that it is to decode itself, copying up to `count` of them
// `into` at each call; `spare` (INPUT_SIZE bytes) keeps meanwhile the bytes
// read from the file but not yet taken. The decoder then reads the file in
// the same blocks as if it had read every byte itself, so that it finds
// damage at the same place.
void resume_decoding(ByteSource& source, bool after_member, uint32_t last_output,
                     size_t (*replay)(void* context, uint8_t* into, size_t count), void* replay_context,
                     uint64_t replay_size, uint8_t* spare);

// Inflates one gzip member whole, on whichever thread has it: its own
// decoder state, set up by start_member_inflater() and freed by
// end_member_inflater().
struct MemberInflater {
    bool use_isal;
    bool ready;
    alignas(16) unsigned char decoder[ByteSource::DECODER_SIZE];
};

bool start_member_inflater(MemberInflater& inflater, GzipInflater kind = INFLATE_FASTEST);

void end_member_inflater(MemberInflater& inflater);

// Inflates the gzip member raw[0 .. size) into out[0 .. out_size). True when
// it ends exactly at the end of `raw`, gives exactly out_size bytes and its
// checksum and length agree; otherwise the decoder reading the file decides
// what the member holds and what is wrong with it.
bool inflate_member(MemberInflater& inflater, const uint8_t* raw, size_t size, uint8_t* out, size_t out_size);
