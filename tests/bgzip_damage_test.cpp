// Damaged bgzip files through the real binary: a member that is corrupt,
// fails its checksum or length, has an impossible size, or is cut off by the
// end of the file ends the run with status 4 and one message naming the
// member by its offset in the file; every protein of the members before it
// is written, none of its own. The run is the same at every thread count,
// with chunks of the usual size and small ones, from a file or standard input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bgzip_blocks.h"
#include "run_program.h"
#include "test_support.h"

namespace {

// Sixteen members of 2500 records each, M K L * in every record: about 55
// KB a member, so that members straddle the read blocks, and more of them
// than are in flight at once.
constexpr int MEMBERS = 16, RECORDS_PER_MEMBER = 2500;

std::vector<std::string> data_members()
{
    std::vector<std::string> members;
    for (int member = 0; member < MEMBERS; ++member) {
        std::string text;
        for (int record = 0; record < RECORDS_PER_MEMBER; ++record)
            text += ">m" + std::to_string(member) + "r" + std::to_string(record) + "\n" + MKL_STOP + "\n";
        members.push_back(bgzip_member(text));
    }
    return members;
}

// The whole file: the data members, then the end-of-file member.
std::vector<std::string> file_members()
{
    std::vector<std::string> members = data_members();
    members.push_back(BGZIP_END);
    return members;
}

// The members with member `at` changed by `change`, all of them joined.
template <typename Change> std::string with_changed(std::vector<std::string> members, size_t at, Change change)
{
    change(members[at]);
    return joined(members, members.size());
}

void set_little_endian_32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

uint32_t length_in_trailer(const std::string& member)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(member[member.size() - 4 + i]);
    return value;
}

struct Damage {
    const char* name;
    std::string (*file)(const std::vector<std::string>& members);
    int member;         // the member the message names, or -1 for none
    const char* reason; // a regular expression
    int written;        // the data members whose proteins are all written, or -1 when it cannot be told
};

std::ostream& operator<<(std::ostream& stream, const Damage& damage) { return stream << damage.name; }

const Damage DAMAGES[] = {
    // The first deflate block's type set to 3, which no deflate stream has.
    {"ReservedBlockType",
     [](const std::vector<std::string>& m) { return with_changed(m, 9, [](std::string& b) { b[18] |= 0x06; }); }, 9,
     "corrupt data", 9},
    {"ChangedDataByte",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 9, [](std::string& b) { b[b.size() / 2] ^= 0x40; });
     },
     9, "corrupt data|checksum mismatch|length mismatch", 9},
    {"BadChecksum",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 9, [](std::string& b) { b[b.size() - 8] ^= 0x01; });
     },
     9, "checksum mismatch", 9},
    {"LengthOneMore",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 9, [](std::string& b) { set_little_endian_32(b, b.size() - 4, length_in_trailer(b) + 1); });
     },
     9, "length mismatch", 9},
    {"LengthOneLess",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 9, [](std::string& b) { set_little_endian_32(b, b.size() - 4, length_in_trailer(b) - 1); });
     },
     9, "length mismatch", 9},
    {"LengthOverAMember",
     [](const std::vector<std::string>& m) { return with_changed(m, 9, [](std::string& b) { b[b.size() - 1] = 1; }); },
     9, "length mismatch", 9},
    {"SizeBelowHeaderAndTrailer",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 9, [](std::string& b) { b[16] = 20, b[17] = 0; });
     },
     9, "size mismatch", 9},
    {"FirstMember",
     [](const std::vector<std::string>& m) {
         return with_changed(m, 0, [](std::string& b) { b[b.size() - 8] ^= 0x01; });
     },
     0, "checksum mismatch", 0},
    {"LastDataMember",
     [](const std::vector<std::string>& m) {
         return with_changed(m, MEMBERS - 1, [](std::string& b) { b[b.size() - 8] ^= 0x01; });
     },
     MEMBERS - 1, "checksum mismatch", MEMBERS - 1},
    {"CutWithinAMember", [](const std::vector<std::string>& m) { return joined(m, 9) + m[9].substr(0, m[9].size() / 2); },
     9, "unexpected end of file", 9},
    {"CutWithinAHeader", [](const std::vector<std::string>& m) { return joined(m, 9) + m[9].substr(0, 10); }, 9,
     "unexpected end of file", 9},
    {"CutWithinTheEndMember",
     [](const std::vector<std::string>& m) { return joined(m, MEMBERS) + BGZIP_END.substr(0, 20); }, MEMBERS,
     "unexpected end of file", MEMBERS},
    // Damage outside any member keeps the messages of any gzip file.
    {"NoEndMember", [](const std::vector<std::string>& m) { return joined(m, MEMBERS); }, -1,
     "unexpected end of file \\(no BGZF end-of-file block\\)", MEMBERS},
    {"DataAfterTheEndMember", [](const std::vector<std::string>& m) { return joined(m, m.size()) + "ACGT\n"; }, -1,
     "trailing data after compressed stream", MEMBERS},
    // A plain gzip member after the bgzip members is read by the stream decoder.
    {"CutPlainGzipMemberAfterTheMembers",
     [](const std::vector<std::string>& m) {
         std::string text;
         for (int record = 0; record < 2000; ++record) text += ">p" + std::to_string(record) + "\n" + MKL_STOP + "\n";
         const std::string plain = gzip_member(text);
         return joined(m, MEMBERS) + plain.substr(0, plain.size() - 20);
     },
     -1, "unexpected end of file", -1},
    // A file that begins with a plain gzip member is read as plain gzip.
    {"PlainGzipMemberFirst",
     [](const std::vector<std::string>& m) {
         return gzip_member(">p\n" + MKL_STOP + "\n") +
                with_changed(m, 9, [](std::string& b) { b[b.size() - 8] ^= 0x01; });
     },
     -1, "invalid compressed data.*", -1},
};

// Where member `index` begins in the file.
size_t offset_of(const std::vector<std::string>& members, int index)
{
    return joined(members, static_cast<size_t>(index)).size();
}

const std::vector<std::string> OPTIONS = {"-w", "0", "-l", "1", "-q", "-f", "tsv"};

std::vector<std::string> arguments(const std::string& threads, const std::string& file)
{
    std::vector<std::string> all = {"-j", threads};
    all.insert(all.end(), OPTIONS.begin(), OPTIONS.end());
    all.push_back(file);
    return all;
}

ProgramRun run_on(const TemporaryDirectory& directory, const std::string& threads, const std::string& chunk_bases,
                  bool standard_input = false)
{
    std::vector<std::string> environment;
    if (!chunk_bases.empty()) environment.push_back("ORFWEIGH_CHUNK_BASES=" + chunk_bases);
    return run_command(directory.path, arguments(threads, standard_input ? "-" : "in.fa.gz"), "", environment,
                       standard_input ? "in.fa.gz" : "");
}

class DamagedBgzip : public testing::TestWithParam<Damage> {};

TEST_P(DamagedBgzip, EndsAfterTheMembersBeforeItWithOneMessageAtEveryThreadCount)
{
    const Damage& damage = GetParam();
    const std::vector<std::string> members = file_members();
    TemporaryDirectory directory;

    std::string expected_out;
    if (damage.written >= 0) {
        write_file(directory.path / "in.fa.gz", joined(members, static_cast<size_t>(damage.written)) + BGZIP_END);
        const ProgramRun whole = run_on(directory, "1", "");
        ASSERT_EQ(whole.status, 0) << whole.err;
        expected_out = whole.out;
    }

    write_file(directory.path / "in.fa.gz", damage.file(members));
    const std::string where =
        damage.member >= 0 ? " in the bgzip member at offset " + std::to_string(offset_of(members, damage.member)) : "";
    const std::regex message("orfweigh: in\\.fa\\.gz: (" + std::string(damage.reason) + ")" + where + "\n");
    const ProgramRun one = run_on(directory, "1", "");
    EXPECT_EQ(one.status, 4);
    EXPECT_TRUE(std::regex_match(one.err, message)) << one.err;
    if (damage.written >= 0) {
        EXPECT_TRUE(one.out == expected_out) << one.out.size() << " bytes against " << expected_out.size();
    }

    for (const char* threads : {"1", "2", "4"})
        for (const char* chunk_bases : {"", "1000"}) {
            const ProgramRun many = run_on(directory, threads, chunk_bases);
            const std::string at = std::string("-j ") + threads + ", chunks of " + (*chunk_bases ? chunk_bases : "usual size");
            EXPECT_EQ(many.status, one.status) << at;
            EXPECT_TRUE(many.out == one.out) << at << ": " << many.out.size() << " bytes against " << one.out.size();
            EXPECT_EQ(many.err, one.err) << at;
        }

    // On standard input only the name differs.
    const std::string named_stdin = std::regex_replace(one.err, std::regex("^orfweigh: in\\.fa\\.gz: "), "orfweigh: -: ");
    for (const char* threads : {"1", "4"}) {
        const ProgramRun piped = run_on(directory, threads, "", true);
        EXPECT_EQ(piped.status, one.status) << "-j " << threads;
        EXPECT_TRUE(piped.out == one.out) << "-j " << threads;
        EXPECT_EQ(piped.err, named_stdin) << "-j " << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, DamagedBgzip, testing::ValuesIn(DAMAGES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
