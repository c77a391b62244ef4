#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cds_records.h"
#include "record_format.h"

#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
#include <emmintrin.h>
#endif

void write_protein(RecordSink& sink, const ProteinRecord& record)
{
    ++sink.proteins_written;
    if (sink.ring_length == 0) {
        sink.format->write(sink, record);
        if (sink.cds != nullptr) write_cds_record(*sink.cds, sink, record);
        return;
    }
    // Past the origin of a circular record: the frame is that of the M's
    // codon at its place on the record.
    ProteinRecord placed = record;
    placed.ring_length = sink.ring_length;
    const ProteinPlace place = place_of(placed);
    placed.frame = place.strand == '+' ? static_cast<int>((place.start + 2) % 3) : static_cast<int>(place.start % 3 + 3);
    sink.format->write(sink, placed);
    if (sink.cds != nullptr) write_cds_record(*sink.cds, sink, placed);
}

ProteinPlace place_of(const ProteinRecord& record)
{
    // The region covers bases position_base + 1 .. position_base + 3 * its
    // length; a forward protein is its tail, a reverse protein its lower part.
    const uint64_t span = 3 * uint64_t{record.length};
    ProteinPlace place;
    if (record.frame < 3) {
        const uint64_t low = record.position_base + 3 * uint64_t{record.m_offset} + 1;
        place = ProteinPlace{low, low + span - 1, low, '+'};
    } else {
        const uint64_t low = record.position_base + 1;
        place = ProteinPlace{low, low + span - 1, low + span - 1, '-'};
    }
    // Past a circular record's end, positions go on from its start.
    const uint64_t ring = record.ring_length;
    if (ring != 0 && place.start > ring) place.start -= ring;
    if (ring != 0 && place.low > ring) place.low -= ring, place.high -= ring;
    return place;
}

void write_records(RecordSink& sink)
{
    const size_t size = sink.buffer.used;
    sink.buffer.used = 0;
    if (size == 0) return;
    // The record still counts when the write fails: the failure ends the run.
    if (sink.drain != nullptr) {
        const int error = sink.drain(sink.drain_context, sink.buffer.bytes, size);
        if (error != 0 && sink.output_error == 0) sink.output_error = error;
    } else if (fwrite(sink.buffer.bytes, 1, size, sink.output) != size && sink.output_error == 0) {
        sink.output_error = errno != 0 ? errno : EIO;
    }
}

namespace {

// "00" to "99".
struct DigitPairs {
    char text[200];
};
constexpr DigitPairs make_digit_pairs()
{
    DigitPairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.text[2 * i] = static_cast<char>('0' + i / 10);
        pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr DigitPairs DIGIT_PAIRS = make_digit_pairs();

} // namespace

char* put_decimal(char* out, uint64_t value)
{
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    // The digit count from the bit count (1233 / 4096 is about log10 of 2),
    // then two digits a step from the right.
    static constexpr uint64_t POWERS_OF_TEN[20] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u,
                                                   10000000u, 100000000u, 1000000000u, 10000000000u,
                                                   100000000000u, 1000000000000u, 10000000000000u,
                                                   100000000000000u, 1000000000000000u, 10000000000000000u,
                                                   100000000000000000u, 1000000000000000000u,
                                                   10000000000000000000u};
    const uint32_t bits = 64 - static_cast<uint32_t>(__builtin_clzll(value));
    const uint32_t guess = bits * 1233 >> 12;
    char* const end = out + guess + (value >= POWERS_OF_TEN[guess]);
    char* first = end;
    for (; value >= 100; value /= 100) {
        first -= 2;
        memcpy(first, DIGIT_PAIRS.text + 2 * (value % 100), 2);
    }
    if (value >= 10) {
        memcpy(first - 2, DIGIT_PAIRS.text + 2 * value, 2);
    } else {
        first[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char* put_text(char* out, const char* text)
{
    const size_t length = strlen(text);
    memcpy(out, text, length);
    return out + length;
}

char* put_codon(char* out, uint8_t short_code)
{
    static const char BASES[] = "ACGT";
    const bool known = short_code < 64;
    *out++ = known ? BASES[short_code >> 4] : 'N';
    *out++ = known ? BASES[short_code >> 2 & 3] : 'N';
    *out++ = known ? BASES[short_code & 3] : 'N';
    return out;
}

namespace {

// Which ends of the protein on its record may run on: bit 1 the lower
// (left) end, bit 0 the higher (right) one. The N-terminus is the lower end
// on the + strand, the higher on the -.
unsigned open_ends(const ProteinRecord& record)
{
    const bool forward = record.frame < 3;
    const bool lower_open = forward ? record.open_start : record.open_end;
    const bool higher_open = forward ? record.open_end : record.open_start;
    return (lower_open ? 2u : 0u) | (higher_open ? 1u : 0u);
}

} // namespace

char* put_partial(char* out, const ProteinRecord& record)
{
    const unsigned ends = open_ends(record);
    *out++ = ends & 2 ? '1' : '0';
    *out++ = ends & 1 ? '1' : '0';
    return out;
}

char* put_partial_word(char* out, const ProteinRecord& record)
{
    static const char* const WORDS[] = {"no", "right", "left", "both"};
    return put_text(out, WORDS[open_ends(record)]);
}

char* put_first_start(char* out, const ProteinRecord& record)
{
    if (record.starts_before != 0) return put_literal(out, "false");
    return record.open_start ? put_literal(out, "unknown") : put_literal(out, "true");
}

char* put_fixed(char* out, int64_t value, uint64_t scale)
{
    if (value < 0) *out++ = '-';
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    out = put_decimal(out, magnitude / scale);
    *out++ = '.';
    for (uint64_t digit = scale / 10, rest = magnitude % scale; digit > 0; rest %= digit, digit /= 10)
        *out++ = static_cast<char>('0' + rest / digit);
    return out;
}

void copy_residues(char* out, const char* protein, size_t length)
{
    size_t i = 0;
#if defined(__SSE2__) && !defined(ORFWEIGH_NO_SIMD)
    // Sixteen at a time, as inner_residue() does one: the low five bits with
    // 0x40, then INNER_M XOR ('M' ^ INNER_M) is 'M'; '*' stays. A tail
    // shorter than sixteen is done as the last sixteen, overlapping what is
    // done.
    const __m128i low_bits = _mm_set1_epi8(31), upper = _mm_set1_epi8(0x40), star = _mm_set1_epi8('*');
    const __m128i inner_m = _mm_set1_epi8(INNER_M), to_m = _mm_set1_epi8('M' ^ INNER_M);
    const auto copy_sixteen = [&](size_t at) {
        const __m128i letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(protein + at));
        const __m128i residues = _mm_or_si128(_mm_and_si128(letters, low_bits), upper);
        const __m128i fixed = _mm_xor_si128(residues, _mm_and_si128(_mm_cmpeq_epi8(residues, inner_m), to_m));
        const __m128i stops = _mm_cmpeq_epi8(letters, star);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_or_si128(_mm_and_si128(stops, letters), _mm_andnot_si128(stops, fixed)));
    };
    for (; i + 16 <= length; i += 16) copy_sixteen(i);
    if (i < length && length >= 16) {
        copy_sixteen(length - 16);
        i = length;
    }
#endif
    for (; i < length; ++i) out[i] = inner_residue(protein[i]);
}

void put_protein_lines(RecordSink& sink, const char* protein, uint32_t length)
{
    for (uint32_t done = 0; done < length; done += LINE_WIDTH) {
        char* out = ensure_room(sink);
        const uint32_t line = length - done < LINE_WIDTH ? length - done : LINE_WIDTH;
        copy_residues(out, protein + done, line);
        // A protein begins with M, whatever its start codon codes elsewhere.
        if (done == 0 && is_start_letter(protein[0])) out[0] = 'M';
        out[line] = '\n';
        sink.buffer.used += line + 1;
    }
}

char* put_record_id(char* out, const char* id)
{
    for (const char* c = id; *c != '\0'; ++c) *out++ = static_cast<unsigned char>(*c) <= ' ' || *c == '\x7f' ? '_' : *c;
    return out;
}

char* put_identifier(char* out, const RecordSink& sink, const ProteinPlace& place)
{
    // The identifier is the header's first word: a blank or control byte in
    // the name (a plain sequence is named after its file, which may hold
    // one) is written as '_'.
    out = put_record_id(out, sink.record_id);
    *out++ = ':';
    *out++ = place.strand;
    *out++ = ':';
    return put_decimal(out, place.start);
}

char* put_protein_summary(char* out, const ProteinRecord& record)
{
    out = put_literal(out, " (");
    out = put_decimal(out, record.length);
    out = put_literal(out, " amino acids long, weight ");
    out = put_decimal(out, record.weight);
    out = put_literal(out, ", from position ");
    out = put_decimal(out, uint64_t{record.window_start} + 1);
    *out++ = ')';
    return out;
}

void finish_protein_record(RecordSink& sink, char* end, const ProteinRecord& record, uint64_t position)
{
    // Formatted by hand: a run may write millions of records. Weights and
    // window starts stay far below 2^31, so they print as the dialogue's
    // signed numbers do.
    end = put_decimal(end, static_cast<uint64_t>(record.frame + 1));
    end = put_literal(end, " / ");
    end = put_decimal(end, position);
    end = put_protein_summary(end, record);
    *end++ = '\n';
    sink.buffer.used = static_cast<size_t>(end - sink.buffer.bytes);
    put_protein_lines(sink, record.protein, record.length);
    *ensure_room(sink) = '\n';
    ++sink.buffer.used;
    end_record(sink);
}
