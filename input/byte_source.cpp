#include "byte_source.h"

#include <cerrno>
#include <cstring>

#include "bgzf_members.h"

namespace {

void fail(ByteSource& source, const char* reason, const char* detail = nullptr)
{
    if (source.error != nullptr) return;
    if (detail != nullptr && *detail != 0)
        snprintf(source.error_text, sizeof source.error_text, "%s (%s)", reason, detail);
    else
        snprintf(source.error_text, sizeof source.error_text, "%s", reason);
    source.error = source.error_text;
}

// The row of DECODERS that reads the source's format.
DecoderKind decoder_kind(const ByteSource& source)
{
    static const DecoderKind KINDS[] = {DECODER_ZLIB_GZIP, DECODER_ZLIB_GZIP, DECODER_BZIP2, DECODER_XZ, DECODER_ZSTD};
    return source.format == BYTES_GZIP && source.use_isal ? DECODER_ISAL_GZIP : KINDS[source.format];
}

bool start_decoder(ByteSource& source)
{
    return source.format == BYTES_PLAIN || DECODERS[decoder_kind(source)].start(source.decoder);
}

void end_decoder(ByteSource& source)
{
    if (!source.decoder_ready) return;
    source.decoder_ready = false;
    if (source.format != BYTES_PLAIN) DECODERS[decoder_kind(source)].end(source.decoder);
}

StepResult decode_step(ByteSource& source, uint8_t* out, size_t out_length, size_t& made)
{
    DecodeStep step = {source.input + source.input_next, source.input_end - source.input_next, out, out_length,
                       source.at_eof};
    const StepResult result = DECODERS[decoder_kind(source)].step(source.decoder, step);
    if (result == STEP_FAILED) fail(source, step.reason, step.detail);
    source.input_next += step.used;
    made = step.made;
    return result;
}

// After the end of a gzip or bzip2 stream the file may hold another stream
// (bgzip and `cat a.gz b.gz` write many), zero bytes up to its end (as tape
// blocks pad it; gzip ignores them too), or nothing. Anything else is an
// error rather than data silently dropped. Returns true when a new stream
// begins.
bool begin_next_stream(ByteSource& source)
{
    source.stream_ended = false;
    if (source.format == BYTES_XZ || source.format == BYTES_ZSTD) {
        source.finished = true; // their libraries read what follows a stream themselves
        return false;
    }
    bool padded = false;
    for (;;) {
        fill_input(source);
        if (source.error != nullptr) return false;
        if (source.input_next == source.input_end) {
            // bgzip ends every file with an empty member, so that a file cut
            // at a member boundary is still found out.
            if (source.bgzf && source.stream_output != 0) {
                fail(source, "unexpected end of file", "no BGZF end-of-file block");
                return false;
            }
            source.finished = true;
            return false;
        }
        while (source.input_next < source.input_end && source.input[source.input_next] == 0) {
            ++source.input_next;
            padded = true;
        }
        if (source.input_next < source.input_end) break;
    }
    const uint8_t first = source.format == BYTES_GZIP ? 0x1f : 'B';
    if (padded || source.input[source.input_next] != first) {
        fail(source, "trailing data after compressed stream");
        return false;
    }
    end_decoder(source);
    source.stream_output = 0;
    source.decoder_ready = start_decoder(source);
    if (!source.decoder_ready) fail(source, "out of memory");
    return source.decoder_ready;
}

// Whole bgzip members, inflated one by one as the workers inflate them at
// -j N, so that a damaged member is found and told the same way, and none of
// its bytes is given out. Stops when the next bytes are no member: the
// decoder goes on from there.
size_t read_members(ByteSource& source, uint8_t* out, size_t capacity)
{
    size_t total = 0;
    while (total < capacity && source.error == nullptr) {
        if (source.pending_next < source.pending_end) {
            const size_t left = source.pending_end - source.pending_next;
            const size_t count = left < capacity - total ? left : capacity - total;
            memcpy(out + total, source.pending + source.pending_next, count);
            source.pending_next += count;
            total += count;
            continue;
        }
        BgzfMember member;
        const MemberRead read = take_bgzf_member(source, &member);
        if (read == MEMBER_NONE) {
            resume_decoding(source);
            break;
        }
        if (read == MEMBER_BROKEN) {
            fail_member(source, member.fault, member.offset);
            break;
        }
        // Straight into `out` when the member fits there.
        const bool fits = member.inflated_size <= capacity - total;
        uint8_t* to = fits ? out + total : source.pending;
        const MemberFault fault =
            inflate_member(decoder_kind(source), source.decoder, member.raw, member.size, to, member.inflated_size);
        if (fault != MEMBER_SOUND) {
            fail_member(source, fault, member.offset);
            break;
        }
        if (fits) {
            total += member.inflated_size;
        } else {
            source.pending_next = 0;
            source.pending_end = member.inflated_size;
        }
    }
    return total;
}

size_t read_compressed(ByteSource& source, uint8_t* out, size_t capacity)
{
    size_t total = source.splitting ? read_members(source, out, capacity) : 0;
    while (total < capacity && source.error == nullptr && !source.finished && !source.splitting) {
        if (source.stream_ended && !begin_next_stream(source)) break;
        fill_input(source);
        if (source.error != nullptr) break;
        const size_t before = source.input_next;
        size_t made = 0;
        const StepResult result = decode_step(source, out + total, capacity - total, made);
        total += made;
        source.stream_output += made;
        if (result == STEP_FAILED) break;
        if (result == STEP_STREAM_END) {
            source.stream_ended = true;
            continue;
        }
        // No progress with all input given: the stream stops short.
        if (made == 0 && source.input_next == before && source.input_next == source.input_end && source.at_eof)
            fail(source, "unexpected end of file");
    }
    return total;
}

bool starts_with(const ByteSource& source, const char* magic, size_t length)
{
    return source.input_end >= length && memcmp(source.input, magic, length) == 0;
}

} // namespace

// Reads the next input block once the last is used up; sets at_eof at the
// end of the file.
void fill_input(ByteSource& source)
{
    if (source.input_next < source.input_end || source.at_eof) return;
    errno = 0;
    const size_t got = fread(source.input, 1, ByteSource::INPUT_SIZE, source.file);
    source.consumed += got;
    source.input_next = 0;
    source.input_end = got;
    if (got < ByteSource::INPUT_SIZE) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
}

// Makes at least `count` unread bytes lie together in the input block,
// unless the file ends first: false then.
bool look_ahead(ByteSource& source, size_t count)
{
    size_t have = source.input_end - source.input_next;
    if (have >= count) return true;
    if (source.at_eof) return false;
    memmove(source.input, source.input + source.input_next, have);
    source.input_next = 0;
    source.input_end = have;
    errno = 0;
    const size_t got = fread(source.input + have, 1, ByteSource::INPUT_SIZE - have, source.file);
    source.consumed += got;
    source.input_end += got;
    if (have + got < ByteSource::INPUT_SIZE) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
    return source.input_end >= count;
}

void open_byte_source(ByteSource& source, FILE* file, GzipInflater inflater)
{
    source.file = file;
    source.format = BYTES_PLAIN;
#if defined(ORFWEIGH_HAVE_ISAL)
    source.use_isal = inflater == INFLATE_FASTEST;
#else
    (void)inflater;
    source.use_isal = false;
#endif
    source.decoder_ready = source.at_eof = source.finished = source.stream_ended = false;
    source.consumed = source.stream_output = 0;
    source.bgzf = false;
    source.input_next = source.input_end = 0;
    source.splitting = false;
    source.pending_next = source.pending_end = 0;
    source.error = nullptr;
    fill_input(source);
    if (source.error != nullptr) return;
    if (starts_with(source, "\x1f\x8b", 2)) {
        source.format = BYTES_GZIP;
        // bgzip's members carry an extra field with the subfield "BC".
        source.bgzf = source.input_end >= 14 && (source.input[3] & 4) != 0 && source.input[12] == 'B' &&
                      source.input[13] == 'C';
        source.splitting = source.bgzf;
    }
    else if (starts_with(source, "BZh", 3))
        source.format = BYTES_BZIP2;
    else if (starts_with(source, "\xfd" "7zXZ\0", 6))
        source.format = BYTES_XZ;
    else if (starts_with(source, "\x28\xb5\x2f\xfd", 4))
        source.format = BYTES_ZSTD;
    source.decoder_ready = start_decoder(source);
    if (!source.decoder_ready) fail(source, "out of memory");
}

size_t read_bytes(ByteSource& source, uint8_t* out, size_t capacity)
{
    if (source.error != nullptr || capacity == 0) return 0;
    if (source.format != BYTES_PLAIN) return read_compressed(source, out, capacity);
    // Plain: first what the format check read, then straight into `out`.
    if (source.input_next < source.input_end) {
        size_t count = source.input_end - source.input_next;
        count = count < capacity ? count : capacity;
        memcpy(out, source.input + source.input_next, count);
        source.input_next += count;
        return count;
    }
    if (source.at_eof) return 0;
    errno = 0;
    const size_t got = fread(out, 1, capacity, source.file);
    source.consumed += got;
    if (got < capacity) {
        source.at_eof = true;
        if (ferror(source.file)) fail(source, strerror(errno != 0 ? errno : EIO));
    }
    return got;
}

const char* byte_source_error(const ByteSource& source) { return source.error; }

bool byte_source_compressed(const ByteSource& source) { return source.format != BYTES_PLAIN; }

void close_byte_source(ByteSource& source) { end_decoder(source); }

