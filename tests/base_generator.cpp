// base_generator: writes a DNA sequence of any length to standard output,
// fast enough to feed orfweigh whole genomes through a pipe.
//
//   base_generator TOTAL [POSITION TEXT]...
//
// writes TOTAL bases on one line with no line end. Every base is taken from
// the endless repeat of AACT, except that each TEXT is written over the bases
// from POSITION on (counted from 1). The repeat of AACT reads, in every one of
// the six frames, as a cycle of four codons with one stop and no M, K or R, so
// on its own it never yields a protein and never fills a frame buffer; the
// placed texts are the only places where a protein can be found.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char FILLER[] = "AACT";
constexpr size_t FILLER_PERIOD = 4;
// One write per block; a multiple of the filler's period, so that every block
// starts at the same place in the repeat.
constexpr size_t BLOCK_SIZE = size_t{1} << 20;

struct PlacedText {
    uint64_t position; // of its first base, counted from 1
    const char* text;
    uint64_t length;
};

bool read_count(const char* word, uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = strtoull(word, &end, 10);
    return errno == 0 && end != word && *end == '\0' && word[0] != '-';
}

bool write_all(const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t total = 0;
    if (argc < 2 || argc % 2 != 0 || !read_count(argv[1], total)) {
        fputs("usage: base_generator TOTAL [POSITION TEXT]...\n", stderr);
        return 2;
    }
    std::vector<PlacedText> placed;
    for (int arg = 2; arg < argc; arg += 2) {
        PlacedText text{0, argv[arg + 1], strlen(argv[arg + 1])};
        if (!read_count(argv[arg], text.position) || text.position == 0) {
            fprintf(stderr, "base_generator: bad position '%s'\n", argv[arg]);
            return 2;
        }
        placed.push_back(text);
    }

    // A larger pipe buffer means fewer switches between writer and reader.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(BLOCK_SIZE));

    static char filler[BLOCK_SIZE], block[BLOCK_SIZE];
    for (size_t i = 0; i < BLOCK_SIZE; ++i) filler[i] = FILLER[i % FILLER_PERIOD];

    for (uint64_t start = 1; start <= total; start += BLOCK_SIZE) { // bases [start, start + size)
        const size_t size = total - start + 1 < BLOCK_SIZE ? static_cast<size_t>(total - start + 1) : BLOCK_SIZE;
        const char* bytes = filler;
        for (const PlacedText& text : placed) {
            if (text.position >= start + size || text.position + text.length <= start) continue;
            if (bytes == filler) {
                memcpy(block, filler, size);
                bytes = block;
            }
            for (uint64_t at = text.position; at < text.position + text.length; ++at)
                if (at >= start && at < start + size) block[at - start] = text.text[at - text.position];
        }
        if (!write_all(bytes, size)) {
            fprintf(stderr, "base_generator: write failed: %s\n", strerror(errno));
            return 1;
        }
    }
    return 0;
}
