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
// one damage that cannot be seen. A bgzip member is checked whole before any
// of its bytes is given out, and a damaged one is named by its offset in the
// file (bgzf_members.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "decoders.h"

// A bgzip member's largest size, and the most it inflates to.
constexpr size_t BGZF_MEMBER_MAX = 1 << 16;

enum ByteFormat { BYTES_PLAIN, BYTES_GZIP, BYTES_BZIP2, BYTES_XZ, BYTES_ZSTD };

// Which inflater reads gzip: the fastest the build has (ISA-L's igzip when it
// was found at build time, zlib otherwise), or zlib in any case.
enum GzipInflater { INFLATE_FASTEST, INFLATE_ZLIB };

struct ByteSource {
    static constexpr size_t INPUT_SIZE = 1 << 16;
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
    // A bgzip file is read member by member (bgzf_members.h), each checked
    // whole before any of its bytes is given out, until the next bytes are
    // not a bgzip member; then the decoder goes on as for any gzip file.
    // What a member gives beyond the room of a read waits in `pending`.
    bool splitting;
    size_t pending_next, pending_end;
    const char* error;   // nullptr while reading goes well
    char error_text[160];
    uint8_t input[INPUT_SIZE];
    uint8_t pending[BGZF_MEMBER_MAX];
    // The decompressor's state (decoders.h), kept here so that this header
    // needs none of the libraries' headers.
    alignas(16) unsigned char decoder[DECODER_STATE_SIZE];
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

// For the bgzip member reader (bgzf_members.h), which takes bytes from the
// same input block: reads the next block once the last is used up (setting
// at_eof at the end of the file), and makes at least `count` unread bytes lie
// together in the block unless the file ends first (false then).
void fill_input(ByteSource& source);
bool look_ahead(ByteSource& source, size_t count);
