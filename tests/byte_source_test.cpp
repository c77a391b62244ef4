// Decompressed bytes from an open file: every format round trip, gzip made of
// many members (bgzip, concatenated files, empty members), and the faults a
// damaged download shows: cut short anywhere, bytes changed, junk after the
// end. Each gzip case runs with the fastest inflater and with zlib.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bgzip_blocks.h"
#include "input/byte_source.h"
#include "input_files.h"

namespace {

// One result per read-through: the decompressed bytes, the source's error text, and whether the
// source judged the input compressed right after opening.
struct ReadResult {
    std::string bytes;
    std::string error; // empty when none
    bool compressed;
};

// Reads a whole file through a ByteSource, in reads of `chunk` bytes.
ReadResult read_through(FILE* file, GzipInflater inflater, size_t chunk = 100000)
{
    // The source is opened on a FILE* the caller owns and must close, read until read_bytes
    // returns 0, then asked for its error, which has to happen before close_byte_source.
    auto source = std::make_unique<ByteSource>();
    open_byte_source(*source, file, inflater);
    ReadResult result{"", "", byte_source_compressed(*source)};
    std::string buffer(chunk, 0);
    for (;;) {
        const size_t got = read_bytes(*source, reinterpret_cast<uint8_t*>(buffer.data()), chunk);
        // A return of 0 ends the loop both at the end of the data and on a fault, so whether the
        // bytes are complete is judged only by the error read afterwards.
        if (got == 0) break;
        result.bytes.append(buffer, 0, got);
    }
    // Only a non-null error is copied, so an empty string in ReadResult means no error.
    if (byte_source_error(*source) != nullptr) result.error = byte_source_error(*source);
    close_byte_source(*source);
    return result;
}

ReadResult read_bytes_of(const std::string& bytes, GzipInflater inflater, size_t chunk = 100000)
{
    // The counter gives every call its own file name, "source-1", "source-2" and so on, so a test
    // never reads bytes written for an earlier case.
    static int serial = 0;
    FILE* file = fopen(write_file("source-" + std::to_string(++serial), bytes).c_str(), "rb");
    ReadResult result = read_through(file, inflater, chunk);
    fclose(file);
    return result;
}

const std::string& sample_text()
{
    // Built once and shared by every test, so all of them compare against the same
    // 300000-byte-argument text.
    static const std::string text = random_fasta(300000, 5);
    return text;
}

class ByteSourceGzip : public testing::TestWithParam<GzipInflater> {
protected:
    // Every read in the suite goes through the inflater this test instance was given.
    ReadResult read(const std::string& bytes, size_t chunk = 100000) { return read_bytes_of(bytes, GetParam(), chunk); }
};

struct FormatCase {
    const char* name;
    const char* tool;
    const char* command;
};

TEST_P(ByteSourceGzip, EveryFormatGivesBackItsText)
{
    // "gzip -1" gives a second gzip stream, at the fastest level, for the same text.
    const FormatCase formats[] = {{"gzip", "gzip", "gzip -c"}, {"gzip -1", "gzip", "gzip -1 -c"},
                                  {"bgzip", "bgzip", "bgzip -c"}, {"bzip2", "bzip2", "bzip2 -c"},
                                  {"xz", "xz", "xz -c"}, {"zstd", "zstd", "zstd -q -c"}};
    // The large text, an empty one and one short record; the empty text checks that a compressed
    // file of nothing still counts as compressed and yields no bytes.
    for (const std::string& text : {sample_text(), std::string(), std::string(">a\nACGT\n")})
        for (const FormatCase& format : formats) {
            if (!have_tool(format.tool)) continue;
            // Reads of 4096 bytes are far smaller than the large text, so its output is spread
            // over many calls.
            const ReadResult result = read(filtered(format.command, text), 4096);
            EXPECT_EQ(result.error, "") << format.name;
            EXPECT_TRUE(result.compressed) << format.name;
            EXPECT_TRUE(result.bytes == text) << format.name << ", " << text.size() << " bytes";
        }
}

TEST_P(ByteSourceGzip, PlainBytesPassUnchanged)
{
    // Starts of magic numbers alone are no compressed file.
    for (const std::string& text : {std::string(""), std::string("\x1f"), std::string("BZ"), std::string("\x28\xb5\x2f"),
                                   std::string("ACGT\n"), sample_text()}) {
        // One-byte and three-byte inputs are shorter than the magic number they begin, and must
        // still come back as plain bytes.
        const ReadResult result = read(text, 1000);
        EXPECT_EQ(result.error, "");
        EXPECT_FALSE(result.compressed);
        EXPECT_TRUE(result.bytes == text) << text.size() << " bytes";
    }
}

TEST_P(ByteSourceGzip, MembersFollowOneAnother)
{
    const std::string& text = sample_text();
    // The split point makes the first member end partway through the text.
    const std::string first = text.substr(0, 100000), second = text.substr(100000);
    const std::string empty = filtered("gzip -c", "");
    const struct {
        const char* name;
        std::string file;
        std::string text;
    } cases[] = {
        {"two members", filtered("gzip -c", first) + filtered("gzip -c", second), text},
        {"empty member between", filtered("gzip -c", first) + empty + filtered("gzip -c", second), text},
        {"empty member alone", empty, ""},
        {"empty members only", empty + empty + empty, ""},
        {"zero padding at the end", filtered("gzip -c", text) + std::string(1000, '\0'), text},
    };
    for (const auto& c : cases) {
        const ReadResult result = read(c.file);
        EXPECT_EQ(result.error, "") << c.name;
        EXPECT_TRUE(result.bytes == c.text) << c.name;
    }
}

TEST_P(ByteSourceGzip, JunkAfterTheLastMemberIsAnError)
{
    const std::string gzip = filtered("gzip -c", sample_text());
    // One stray byte, zero padding followed by a non-zero byte, and a gzip magic number with
    // nothing valid after it: each must be reported rather than ignored.
    for (const std::string& junk : {std::string("x"), std::string("\0\0\0x", 4), std::string("\x1f\x8bjunk")})
        EXPECT_NE(read(gzip + junk).error, "") << junk.size() << " bytes of junk";
}

TEST_P(ByteSourceGzip, CutShortAnywhereIsAnError)
{
    for (const char* command : {"gzip -c", "bgzip -c"}) {
        if (!have_tool(command)) continue;
        const std::string gzip = filtered(command, sample_text());
        // Lengths 2 and 3 cut inside the magic number, 9 to 11 around the end of the 10-byte
        // header, and 20 inside the first compressed data.
        std::vector<size_t> lengths = {2, 3, 9, 10, 11, 20};
        // A step of a 37th of the size gives about 37 cuts spread over the whole file.
        for (size_t length = 30; length < gzip.size(); length += gzip.size() / 37) lengths.push_back(length);
        // The last 30 cuts cover the 8-byte trailer and the end of the compressed data before it.
        for (size_t cut = 1; cut <= 30; ++cut) lengths.push_back(gzip.size() - cut); // the trailer
        for (size_t length : lengths) {
            const ReadResult result = read(gzip.substr(0, length));
            // rfind with a start of 0 returns 0 only when the error begins with the phrase.
            EXPECT_EQ(result.error.rfind("unexpected end of file", 0), 0u) << command << " cut to " << length << " bytes";
        }
    }
}

TEST_P(ByteSourceGzip, BgzipCutAtAMemberBoundaryIsAnError)
{
    if (!have_tool("bgzip")) GTEST_SKIP() << "no bgzip";
    const std::string bgzip = filtered("bgzip -c", sample_text());
    // Without the 28-byte empty member that ends every bgzip file, and
    // without that and the last data member: both are whole gzip members.
    const std::string cut = bgzip.substr(0, bgzip.size() - 28);
    EXPECT_NE(read(cut).error, "");
    // 1f 8b 08 04 is a gzip header with the extra-field flag, as every bgzip member has; the last
    // one found marks where the final data member starts.
    const size_t last_member = cut.rfind(std::string("\x1f\x8b\x08\x04", 4));
    ASSERT_NE(last_member, std::string::npos);
    // Cutting there leaves only complete members, so an error is still required.
    EXPECT_NE(read(cut.substr(0, last_member)).error, "");
}

TEST_P(ByteSourceGzip, ChangedBytesAreAnError)
{
    // Bytes 4-9 of a gzip header (time, flags, system) change nothing
    // checked; every later byte is data, checksum or length.
    const std::string gzip = filtered("gzip -c", sample_text());
    // Every byte from 10 to 99 is damaged, then steps of a 53rd of the size, about 53 more
    // positions.
    for (size_t at = 10; at < gzip.size(); at += at < 100 ? 1 : gzip.size() / 53) {
        std::string damaged = gzip;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
        const ReadResult result = read(damaged);
        EXPECT_NE(result.error, "") << "byte " << at;
    }
    // In gzip the last 8 bytes are the CRC-32 and then the length modulo 2^32; flipping the low
    // bit of each one must be caught.
    for (size_t from_end = 1; from_end <= 8; ++from_end) {
        std::string damaged = gzip;
        damaged[gzip.size() - from_end] = static_cast<char>(damaged[gzip.size() - from_end] ^ 1);
        EXPECT_NE(read(damaged).error, "") << from_end << " bytes from the end";
    }
}

TEST_P(ByteSourceGzip, StartsWhereStdioLeftOff)
{
    // Answers read with getc from the same FILE*, then the compressed text.
    const std::string path = write_file("answers-then-gzip", "answer 1\nanswer 2\n" + filtered("gzip -c", sample_text()));
    FILE* file = fopen(path.c_str(), "rb");
    char line[32];
    // fgets goes through stdio, which may buffer past these lines, so the source has to continue
    // from the stdio position and not from the descriptor's.
    ASSERT_NE(fgets(line, sizeof line, file), nullptr);
    ASSERT_NE(fgets(line, sizeof line, file), nullptr);
    const ReadResult result = read_through(file, GetParam());
    fclose(file);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.bytes == sample_text());
}

TEST_P(ByteSourceGzip, ReadsAPipe)
{
    const std::string path = write_file("piped.gz", filtered("gzip -c", sample_text()));
    // A pipe cannot seek; reads of 777 bytes line up with no block size.
    FILE* pipe = popen(("cat '" + path + "'").c_str(), "r");
    const ReadResult result = read_through(pipe, GetParam(), 777);
    pclose(pipe);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.bytes == sample_text());
}

// A damaged bgzip member ends the bytes at its start, whatever the size of
// the reads and whichever inflater reads it, and is named by its offset.
TEST_P(ByteSourceGzip, DamagedBgzipMemberGivesNoneOfItsBytes)
{
    std::vector<std::string> members;
    // Six members of 50000 bytes each, then the empty end member.
    for (size_t at = 0; at < 300000; at += 50000) members.push_back(bgzip_member(sample_text().substr(at, 50000)));
    members.push_back(BGZIP_END);
    // The text of the three members before the damaged one, all that may come out.
    const std::string before = sample_text().substr(0, 150000);
    // The offset is the byte length of the first three members, that is, where member 3 starts.
    const std::string at = " in the bgzip member at offset " + std::to_string(joined(members, 3).size());
    const auto changed = [&](size_t from_end, char bits) {
        std::vector<std::string> damaged = members;
        // Counted from the end of member 3: 8 is the first CRC-32 byte, 4 the first length byte, 1
        // the last length byte.
        damaged[3][damaged[3].size() - from_end] ^= bits;
        return joined(damaged, damaged.size());
    };
    const struct {
        std::string file;
        std::string error;
    } cases[] = {
        {changed(8, 0x01), "checksum mismatch" + at},
        {changed(4, 0x01), "length mismatch" + at},
        {changed(1, 0x01), "length mismatch" + at},
        {joined(members, 3) + members[3].substr(0, 1000), "unexpected end of file" + at},
    };
    for (const auto& c : cases)
        for (size_t chunk : {1000, 50000, 65536, 131072}) {
            const ReadResult result = read(c.file, chunk);
            EXPECT_EQ(result.error, c.error) << "reads of " << chunk;
            EXPECT_TRUE(result.bytes == before) << c.error << ", reads of " << chunk << ": " << result.bytes.size();
        }
}

INSTANTIATE_TEST_SUITE_P(byte_source, ByteSourceGzip, testing::Values(INFLATE_FASTEST, INFLATE_ZLIB),
                         [](const testing::TestParamInfo<GzipInflater>& info) {
                             // The suffix names each instance after its inflater.
                             return std::string(info.param == INFLATE_ZLIB ? "zlib" : "fastest");
                         });

TEST(byte_source, OtherFormatsCutShortOrChangedAreErrors)
{
    const FormatCase formats[] = {{"bzip2", "bzip2", "bzip2 -c"}, {"xz", "xz", "xz -c"}, {"zstd", "zstd", "zstd -q -c"}};
    for (const FormatCase& format : formats) {
        if (!have_tool(format.tool)) continue;
        const std::string packed = filtered(format.command, sample_text());
        // Cuts begin at 6 bytes and step by a thirteenth of the size plus one, so the step is
        // never 0.
        for (size_t length = 6; length < packed.size(); length += packed.size() / 13 + 1)
            EXPECT_NE(read_bytes_of(packed.substr(0, length), INFLATE_FASTEST).error, "")
                << format.name << " cut to " << length;
        EXPECT_NE(read_bytes_of(packed.substr(0, packed.size() - 1), INFLATE_FASTEST).error, "") << format.name;
        std::string damaged = packed;
        // One byte in the middle of the stream has its bits flipped with 0x55.
        damaged[packed.size() / 2] = static_cast<char>(damaged[packed.size() / 2] ^ 0x55);
        EXPECT_NE(read_bytes_of(damaged, INFLATE_FASTEST).error, "") << format.name << " changed";
    }
}

TEST(byte_source, ReadErrorGivesTheSystemsReason)
{
    // On Linux a folder opened for reading gives a valid FILE*, and the read then fails with
    // EISDIR, whose system text must be the error.
    FILE* folder = fopen(scratch_folder().c_str(), "rb"); // opens on Linux; reading fails
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(read_through(folder, INFLATE_FASTEST).error, strerror(EISDIR));
    fclose(folder);
}

} // namespace
