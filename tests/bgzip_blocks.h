// bgzip and gzip members written in the tests with zlib, so that each member
// holds exactly the text asked for and damage can be put at a known byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline void append_little_endian_32(std::string& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xff);
}

// `text` deflated; window_bits as for deflateInit2 (-15 raw, 31 with gzip's wrapper).
inline std::string deflated(const std::string& text, int window_bits)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) abort();
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One member as bgzip writes it: `text` (at most 64 KiB) deflated behind a
// header whose "BC" field gives the member's size less one, then the CRC-32
// and the length of `text`.
inline std::string bgzip_member(const std::string& text)
{
    const std::string data = deflated(text, -15);
    std::string member("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
    const size_t size_less_one = 18 + data.size() + 8 - 1;
    member += static_cast<char>(size_less_one & 0xff);
    member += static_cast<char>(size_less_one >> 8);
    member += data;
    append_little_endian_32(member, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                                static_cast<uInt>(text.size()))));
    append_little_endian_32(member, static_cast<uint32_t>(text.size()));
    return member;
}

// The empty member that ends every bgzip file.
inline const std::string BGZIP_END = bgzip_member("");

// A plain gzip member, without bgzip's extra field.
inline std::string gzip_member(const std::string& text) { return deflated(text, 31); }

inline std::string joined(const std::vector<std::string>& parts, size_t count)
{
    std::string all;
    for (size_t i = 0; i < count && i < parts.size(); ++i) all += parts[i];
    return all;
}
