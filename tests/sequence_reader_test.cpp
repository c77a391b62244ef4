// FASTA and plain sequence files as the reader's events: every shape of
// record a real file shows, block boundaries anywhere in a record, line or
// header, the same records gzipped, and the inputs it must refuse.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/base_filter.h"
#include "input/sequence_reader.h"
#include "input_files.h"

namespace {

constexpr size_t BLOCK = SequenceReader::BLOCK_SIZE;

// The events of reading `path`, one line per record (">name:BASES" with
// bases as ACGTN, runs joined), then "END" or "ERROR: reason".
std::string transcript_of_path(const std::string& path)
{
    auto reader = std::make_unique<SequenceReader>();
    if (!open_sequence_reader(*reader, path.c_str())) return std::string("OPEN: ") + sequence_reader_error(*reader);
    std::string transcript;
    bool in_record = false;
    for (;;) {
        const uint8_t* bases = nullptr;
        size_t count = 0;
        const SequenceEvent event = next_sequence_event(*reader, &bases, &count);
        if (event == SEQUENCE_RECORD) {
            transcript += std::string(in_record ? "\n" : "") + ">" + sequence_record_name(*reader) + ":";
            in_record = true;
        } else if (event == SEQUENCE_BASES) {
            EXPECT_TRUE(in_record) << "bases before any record";
            EXPECT_GT(count, 0u);
            for (size_t i = 0; i < count; ++i) transcript += "ACGTN?"[bases[i] < 5 ? bases[i] : 5];
        } else {
            transcript += std::string(in_record ? "\n" : "") +
                          (event == SEQUENCE_END ? "END" : std::string("ERROR: ") + sequence_reader_error(*reader));
            break;
        }
    }
    close_sequence_reader(*reader);
    return transcript;
}

std::string transcript_of(const std::string& text, const std::string& name = "input.fa")
{
    return transcript_of_path(write_file(name, text));
}

// The same events worked out on the whole FASTA text at once (lines end at
// LF or CR).
std::string expected_transcript(const std::string& text)
{
    std::string transcript;
    size_t at = 0;
    while (at < text.size()) {
        size_t line_end = text.find_first_of("\r\n", at);
        if (line_end == std::string::npos) line_end = text.size();
        const std::string line = text.substr(at, line_end - at);
        if (line[0] == '>') {
            const size_t word = line.find_first_not_of(" \t\r", 1);
            const size_t word_end = word == std::string::npos ? word : line.find_first_of(" \t\r", word);
            transcript += std::string(transcript.empty() ? "" : "\n") + ">" +
                          (word == std::string::npos ? "unnamed" : line.substr(word, word_end - word)) + ":";
        } else {
            for (char c : line) {
                const uint8_t code = SEQUENCE_BASE_CODES[static_cast<uint8_t>(c)];
                if (code != BASE_SKIP) transcript += "ACGTN"[code];
            }
        }
        at = line_end + 1;
    }
    return transcript + (transcript.empty() ? "" : "\n") + "END";
}

struct ReaderCase {
    const char* name;
    std::string text;
    std::string events;
};

std::ostream& operator<<(std::ostream& stream, const ReaderCase& c) { return stream << c.name; }

const std::string PROTEIN = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWERVMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHRHDVRAPDYDDWSTPSELGHAGLNGDILVWNPVLEDAFELSSMGIRVDADTLKHQLALTGDEDRLELEWHQALLRGEMPQTIGGGIGQSRLTMLLLQLPHIGQVQAGVWPAACEVDGEALSELKLGKQPTAIRPQIGKLESAGGIWGHAVTLLPEVSKVAAEHRVPDMFRLMGSAHIERHLAFKFSRALETHNHSPYKTHDNAYRELNSPLRALVLATGELEFVRPSGGKASEFSLYRLNAAALDELRKSLLQRGWSLTEKQLAALRLYLAQAVR";

// Every byte a record may hold that is no letter, on one line.
std::string non_letters()
{
    std::string bytes;
    for (int byte = '!'; byte <= 0xff; ++byte)
        if (!isalpha(byte) && byte != 0x7f) bytes += static_cast<char>(byte);
    return bytes;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const ReaderCase CASES[] = {
    {"empty", "", "END"},
    {"all_blank", " \n\r\n\t\n", "END"},
    {"header_only", ">a\n", ">a:\nEND"},
    {"header_without_line_end", ">a", ">a:\nEND"},
    {"empty_records", ">a\n>b\n\n>c\nAC\n", ">a:\n>b:\n>c:AC\nEND"},
    {"first_word_names", ">chr1 Homo sapiens\tchromosome 1\nACGT\n>chr2\tx\nGG\n", ">chr1:ACGT\n>chr2:GG\nEND"},
    {"header_without_word", ">\nAC\n>   \nGT\n", ">unnamed:AC\n>unnamed:GT\nEND"},
    {"header_blank_then_word", "> 4 / 93\nAC\n", ">4:AC\nEND"},
    {"crlf", ">a desc\r\nAC\r\nGT\r\n>b\r\nT\r\n", ">a:ACGT\n>b:T\nEND"},
    {"cr_only", ">a desc\rAC\rGT\r>b\rT\r", ">a:ACGT\n>b:T\nEND"},
    {"cr_only_header_ends_the_name", ">a\rAC", ">a:AC\nEND"},
    {"byte_order_mark", "\xef\xbb\xbf>a\nAC\n", ">a:AC\nEND"},
    {"byte_order_mark_plain", "\xef\xbb\xbf" "ACGT\n", ">input:ACGT\nEND"},
    {"byte_order_mark_only_at_the_start", ">a\nAC\xef\xbb\xbfGT\n", ">a:ACGT\nEND"},
    {"comment_lines", ";ACGT comment\r\n;\n  \n;GGG\n>a\nAC\n", ">a:AC\nEND"},
    {"comment_lines_before_plain", "\xef\xbb\xbf;ACGT\nTTT\n", ">input:TTT\nEND"},
    {"comment_without_line_end", ";ACGT", "END"},
    {"semicolon_inside_a_record", ">a\nAC\n;GT\n", ">a:ACGT\nEND"},
    {"lowercase_and_blank_lines", "\n\n>a\n\nacgt\n\nACGT\n\n", ">a:ACGTACGT\nEND"},
    {"no_final_line_end", ">a\nACG\nTTA", ">a:ACGTTA\nEND"},
    {"n_runs_and_iupac", ">a\nACNNNNGT\nRYKMSWBDHVacnryT\n", ">a:ACNNNNGTNNNNNNNNNNACNNNT\nEND"},
    {"u_reads_as_t", ">rna\nACGUacgu\n", ">rna:ACGTACGT\nEND"},
    {"angle_inside_a_line", ">a\nAC>GT\n >x\n", ">a:ACGTN\nEND"},
    {"digits_and_blanks", ">a\n1 acgtacgtac 10\n11 gt\n", ">a:ACGTACGTACGT\nEND"},
    {"leading_blanks_before_header", "\n  \n>a\nAC\n", ">a:AC\nEND"},
    {"plain_sequence", "ACGT\nacgu\nNNNN\n", ">input:ACGTACGTNNNN\nEND"},
    {"plain_with_angle_later", "ACGT\n>b\nAC\n", ">input:ACGTNAC\nEND"},
    {"nine_protein_letters_pass", ">p\nMKLVWQRYP\n", ">p:NNNNNNNNN\nEND"},
    {"fastq", "@read1\nACGT\n+\nIIII\n", "ERROR: FASTQ, not FASTA; convert it first, for example with 'seqtk seq -a'"},
    {"fastq_after_blanks", "\n @r\n", "ERROR: FASTQ, not FASTA; convert it first, for example with 'seqtk seq -a'"},
    // Judged on its first 1000 letters, before any of its bases are handed out.
    {"protein_record", ">dna\nACGT\n>sp|P1 protein\n" + PROTEIN + PROTEIN + PROTEIN + "\n",
     ">dna:ACGT\n>sp|P1:\nERROR: record 'sp|P1' looks like protein, not nucleotide sequence"},
    {"short_protein_record", ">p\nMKLVWQRYPE\n>q\nAC\n",
     ">p:NNNNNNNNNN\nERROR: record 'p' looks like protein, not nucleotide sequence"},
    {"letters_past_the_first_1000_not_counted",
     ">a\n" + std::string(560, 'A') + "\n" + std::string(700, 'E') + "\n",
     ">a:" + std::string(560, 'A') + std::string(700, 'N') + "\nEND"},
    {"protein_within_the_first_1000_letters",
     ">a\n" + std::string(440, 'A') + std::string(560, 'E') + std::string(3000, 'A') + "\n",
     ">a:\nERROR: record 'a' looks like protein, not nucleotide sequence"},
    // Only letters count, in either case, and U and N are nucleotide letters:
    // 600 of them and 400 others are the first 1000.
    {"letters_of_every_kind_among_other_bytes",
     ">a\n" + repeated(non_letters(), 20) + "\n" + repeated("acgtunACGTUN", 50) + std::string(500, 'E') + "\n",
     ">a:" + repeated("ACGTTNACGTTN", 50) + std::string(500, 'N') + "\nEND"},
    {"mostly_n_is_nucleotide", ">a\n" + std::string(2000, 'N') + "ACGT\n", ">a:" + std::string(2000, 'N') + "ACGT\nEND"},
    // X and the ambiguity codes are nucleotide letters: only E, F, I, J, L,
    // O, P, Q and Z mark protein, and only where most letters are not bases.
    {"x_masked_record", ">a\n" + std::string(1500, 'X') + "AC\n", ">a:" + std::string(1500, 'N') + "AC\nEND"},
    {"ambiguity_codes_record", ">a\nABCDGHKMNRSTUVWY\nabcdghkmnrstuvwy\n",
     ">a:ANCNGNNNNNNTTNNNANCNGNNNNNNTTNNN\nEND"},
    {"protein_of_ambiguity_letters_and_a_tenth_more", ">p\nMKRSWYDHVL\n",
     ">p:NNNNNNNNNN\nERROR: record 'p' looks like protein, not nucleotide sequence"},
    // Control bytes in a header or at the very end are read as later in a
    // file; one in a sequence line at the start is binary data.
    {"control_bytes_in_a_header", std::string(">a\x01" "b c\x02\0d\nAC\n\x1a\0", 15), ">a\x01" "b:AC\nEND"},
    {"nul_ends_a_name", std::string(">a\0b\nAC\n", 8), ">a:AC\nEND"},
    {"nul_byte", std::string(">a\nAC\0GT\n", 9), "ERROR: binary data, not sequence text"},
    {"escape_byte", "ACGT\x1b[0m", "ERROR: binary data, not sequence text"},
    {"name_of_most_allowed_length", ">" + std::string(1024, 'x') + " d\nA\n", ">" + std::string(1024, 'x') + ":A\nEND"},
    {"name_too_long", ">" + std::string(1025, 'x') + "\nA\n", "ERROR: record name longer than 1024 characters"},
};

class SequenceReaderCase : public testing::TestWithParam<ReaderCase> {};

TEST_P(SequenceReaderCase, GivesItsEvents) { EXPECT_EQ(transcript_of(GetParam().text), GetParam().events); }

INSTANTIATE_TEST_SUITE_P(sequence_reader, SequenceReaderCase, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// Records, lines, CR LF pairs and headers cut by the end of a block at every
// offset near it, read from a file and from a pipe.
TEST(sequence_reader, BlockBoundariesFallAnywhere)
{
    const std::string long_name = std::string(1000, 'n');
    for (size_t shift = 0; shift < 24; ++shift) {
        std::string text = ">first\n" + std::string(BLOCK - 20 - shift, 'A');
        for (int line = 0; line < 4; ++line) text += "\r\nACGTNacgtu";
        text += "\n>" + long_name + " the long name runs over the block boundary\n" + std::string(BLOCK, 'G') +
                "\n>next\n" + std::string(2 * BLOCK - 900 + shift, 'c') + "\n>" + long_name + "\nT\n";
        const std::string expected = expected_transcript(text);
        const std::string path = write_file("boundary.fa", text);
        EXPECT_EQ(transcript_of_path(path), expected) << "shift " << shift;
        // A pipe hands the reader whatever fread gathers from it.
        const std::string fifo = (scratch_folder() / "boundary.fifo").string();
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int writer = system(("cat '" + path + "' > '" + fifo + "' &").c_str());
        ASSERT_EQ(writer, 0);
        EXPECT_EQ(transcript_of_path(fifo), expected) << "shift " << shift << ", through a pipe";
    }
}

// Past the first block, which alone is checked for binary bytes, a control
// byte in a header is part of the name: only blanks and NUL end it.
TEST(sequence_reader, ControlBytesPastTheFirstBlockStayInNames)
{
    const std::string name = std::string("contig\x01") + "with\x02" + "control\x1f" + "bytes\x7f";
    const std::string text = ">first\n" + std::string(BLOCK, 'A') + "\n>" + name + "\tdesc\nAC\n>" + name + " x\nG\n";
    EXPECT_EQ(transcript_of(text), expected_transcript(text));
    EXPECT_NE(transcript_of(text).find(">" + name + ":AC\n"), std::string::npos);
}

TEST(sequence_reader, GzipGivesTheSameEventsAsPlainText)
{
    const std::string text = random_fasta(3 * BLOCK + 12345, 9);
    const std::string expected = expected_transcript(text);
    ASSERT_EQ(transcript_of(text), expected);
    const std::string half = text.substr(0, text.size() / 2), rest = text.substr(text.size() / 2);
    EXPECT_EQ(transcript_of(filtered("gzip -c", text), "input.fa.gz"), expected);
    EXPECT_EQ(transcript_of(filtered("gzip -c", half) + filtered("gzip -c", rest)), expected) << "two members";
    if (have_tool("bgzip")) {
        EXPECT_EQ(transcript_of(filtered("bgzip -c", text)), expected) << "bgzip";
    }
    if (have_tool("zstd")) {
        EXPECT_EQ(transcript_of(filtered("zstd -q -c", text)), expected) << "zstd";
    }
}

TEST(sequence_reader, DamagedGzipEndsInAnError)
{
    const std::string gzip = filtered("gzip -c", random_fasta(2 * BLOCK, 3));
    const auto last_line = [](const std::string& transcript) { return transcript.substr(transcript.rfind('\n') + 1); };
    EXPECT_EQ(last_line(transcript_of(gzip.substr(0, gzip.size() * 2 / 3))), "ERROR: unexpected end of file");
    std::string changed = gzip;
    changed[gzip.size() / 2] = static_cast<char>(changed[gzip.size() / 2] ^ 0x10);
    EXPECT_EQ(last_line(transcript_of(changed)).rfind("ERROR: invalid compressed data", 0), 0u);
    EXPECT_EQ(last_line(transcript_of(gzip + "junk")), "ERROR: trailing data after compressed stream");
}

TEST(sequence_reader, PlainSequenceIsNamedAfterItsFile)
{
    // Without its compression and sequence extensions, where a name is left.
    const std::pair<const char*, const char*> names[] = {
        {"lambda.txt", "lambda.txt"}, {"lambda.fa", "lambda"},           {"lambda.FASTA", "lambda"},
        {"genome.v2.fna", "genome.v2"}, {"reads.seq", "reads"},          {".fa", ".fa"},
        {"archive.gz", "archive"},      {"lambda.fa.txt", "lambda.fa.txt"}};
    for (const auto& [file, name] : names)
        EXPECT_EQ(transcript_of("ACGT\n", file), std::string(">") + name + ":ACGT\nEND") << file;
    const std::pair<const char*, const char*> compressed[] = {
        {"lambda.txt.gz", "lambda.txt"}, {"lambda.fa.gz", "lambda"}, {"lambda.fasta.bz2", "lambda"},
        {"lambda.fna.XZ", "lambda"},     {"lambda.zst", "lambda"},   {"lambda.gz.fa", "lambda.gz"}};
    for (const auto& [file, name] : compressed)
        EXPECT_EQ(transcript_of(filtered("gzip -c", "ACGT\n"), file), std::string(">") + name + ":ACGT\nEND") << file;
    // Binary data inside a compressed file is refused too.
    EXPECT_EQ(transcript_of(filtered("gzip -c", std::string("\0\1\2", 3))), "ERROR: binary data, not sequence text");
}

TEST(sequence_reader, StandardInputIsNamedStdin)
{
    const std::string path = write_file("stdin.txt", "acgt\n");
    const int saved = dup(0);
    ASSERT_NE(freopen(path.c_str(), "rb", stdin), nullptr);
    const std::string transcript = transcript_of_path("-");
    dup2(saved, 0);
    close(saved);
    clearerr(stdin);
    EXPECT_EQ(transcript, ">stdin:ACGT\nEND");
}

TEST(sequence_reader, MissingFileCannotBeOpened)
{
    EXPECT_EQ(transcript_of_path((scratch_folder() / "no-such-file").string()), std::string("OPEN: ") + strerror(ENOENT));
}

} // namespace

namespace {

// A compressed file is read ahead on a second thread: closing the reader in
// the middle must stop it, and the bytes consumed must come to the file's
// size by the end.
TEST(sequence_reader, ClosingEarlyStopsTheReadAhead)
{
    const std::string gzip = filtered("gzip -1 -c", random_fasta(40 * BLOCK, 13));
    const std::string path = write_file("early-close.fa.gz", gzip);
    auto reader = std::make_unique<SequenceReader>();
    for (int events = 0; events < 4; ++events) {
        ASSERT_TRUE(open_sequence_reader(*reader, path.c_str()));
        const uint8_t* bases;
        size_t count;
        for (int event = 0; event < events; ++event)
            ASSERT_NE(next_sequence_event(*reader, &bases, &count), SEQUENCE_ERROR);
        close_sequence_reader(*reader);
    }
    ASSERT_TRUE(open_sequence_reader(*reader, path.c_str()));
    const uint8_t* bases;
    size_t count;
    uint64_t last = 0;
    SequenceEvent event;
    while ((event = next_sequence_event(*reader, &bases, &count)) != SEQUENCE_END) {
        ASSERT_NE(event, SEQUENCE_ERROR) << sequence_reader_error(*reader);
        EXPECT_GE(sequence_bytes_consumed(*reader), last);
        last = sequence_bytes_consumed(*reader);
    }
    EXPECT_EQ(sequence_bytes_consumed(*reader), gzip.size());
    close_sequence_reader(*reader);
}

// The markers of a circular record in its header, as assemblers and NCBI
// write them, in any case, wherever the header's text falls against the
// blocks; not in the name, not beyond the header's first NAME_CAPACITY bytes
// after it, and not "circular=false".
TEST(sequence_reader, HeaderMarksACircularRecord)
{
    struct Case {
        std::string header;
        bool circular;
    };
    const std::string long_text(SequenceReader::NAME_CAPACITY, 'x');
    const Case cases[] = {
        {"1 length=5153 depth=1.00x circular=true", true},
        {"NC_016823.1 Shigella plasmid B [topology=circular] [completeness=complete]", true},
        {"p2 CIRCULAR=TRUE", true},
        {"p3 Topology=Circular", true},
        {"p4 circular=false", false},
        {"p5 linear", false},
        {"circular=true", false}, // the name only
        {"p6", false},
        {"p7 " + long_text.substr(30) + " circular=true", true},
        {"p8 " + long_text + " circular=true", false},
    };
    for (const size_t before : {size_t{0}, BLOCK - 20, BLOCK - 3}) {
        // `before` bases ahead, so that the headers fall against a block edge.
        std::string text = ">lead\n" + std::string(before, 'A') + "\n";
        for (const Case& c : cases) text += ">" + c.header + "\nACGT\n";
        const std::string path = write_file("marked.fa", text);
        auto reader = std::make_unique<SequenceReader>();
        ASSERT_TRUE(open_sequence_reader(*reader, path.c_str()));
        std::vector<bool> marked;
        const uint8_t* bases;
        size_t count;
        SequenceEvent event;
        while ((event = next_sequence_event(*reader, &bases, &count)) != SEQUENCE_END) {
            ASSERT_NE(event, SEQUENCE_ERROR) << sequence_reader_error(*reader);
            if (event == SEQUENCE_RECORD) marked.push_back(sequence_record_marked_circular(*reader));
        }
        close_sequence_reader(*reader);
        ASSERT_EQ(marked.size(), std::size(cases) + 1);
        EXPECT_FALSE(marked[0]);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(marked[i + 1], cases[i].circular) << cases[i].header.substr(0, 60) << ", " << before;
    }
}

} // namespace

// After each record begins, the peek gives the next record's name while its
// header lies in the block being read, and nothing it could mistake for one:
// a '>' inside a line, a header cut by the block's end, the last record.
TEST(sequence_reader, PeekGivesTheNextRecordsName)
{
    // (The first block a plain file gives holds the 64 KiB its format was
    // told from.)
    const std::string half = std::string(BLOCK / 4, 'A'), most = std::string(BLOCK / 2 - 10, 'A');
    struct Case {
        std::string text;
        std::vector<std::string> peeks; // after each record begins; "" for none
    } cases[] = {
        {">a x\nACGT\n>b\n\n>  c\tdesc\nAC\n", {"b", "c", ""}},
        {">a\nAC>no\nGT\r\n>b y\r\nAC\r\n", {"b", ""}},
        {">a\n>b\n>c\n", {"b", "c", ""}},
        {">a\n>\rAC\n>\t\r\nAC\n>c\n", {"", "", "c", ""}}, // "unnamed": the line ends before a name
        {">a\n" + half + "\n>b\nAC\n", {"b", ""}},
        {">a\n" + most + "\n>cut_by_the_block_end\nAC\n", {"", ""}},
        // Names of sixteen bytes and more, whatever ends them.
        {">a\n>name_of_twenty_bytes\tx\nAC\n>a_name_of_exactly_32_bytes_long_\r\nAC\n>sixteen_bytes_ab x\n>z\n",
         {"name_of_twenty_bytes", "a_name_of_exactly_32_bytes_long_", "sixteen_bytes_ab", "z", ""}},
    };
    for (const Case& c : cases) {
        const std::string path = write_file("peek.fa", c.text);
        auto reader = std::make_unique<SequenceReader>();
        ASSERT_TRUE(open_sequence_reader(*reader, path.c_str()));
        std::vector<std::string> peeks;
        const uint8_t* bases;
        size_t count;
        SequenceEvent event;
        while ((event = next_sequence_event(*reader, &bases, &count)) != SEQUENCE_END) {
            ASSERT_NE(event, SEQUENCE_ERROR) << sequence_reader_error(*reader);
            if (event != SEQUENCE_RECORD) continue;
            const char* name;
            size_t length;
            peeks.push_back(peek_next_record_name(*reader, &name, &length) ? std::string(name, length) : "");
        }
        close_sequence_reader(*reader);
        EXPECT_EQ(peeks, c.peeks) << c.text.substr(0, 60);
    }
}
