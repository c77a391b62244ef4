// The output written behind: every byte reaches the file in order, whatever
// the sizes of the writes (across buffer edges, larger than all buffers
// together), and a failed write of the thread fails the stream and is
// returned at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "input_files.h"
#include "output/write_behind.h"

namespace {

constexpr size_t BUFFER = WriteBehind::BUFFER_SIZE;
constexpr size_t ALL_BUFFERS = WriteBehind::BUFFERS * BUFFER;

// Bytes that show a lost, repeated or misplaced piece.
std::string pattern(size_t length, size_t seed)
{
    std::string bytes(length, 0);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('!' + (i * 7 + seed * 13 + i / 251) % 90);
    return bytes;
}

struct WriteCase {
    const char* name;
    std::vector<size_t> writes; // the sizes of the fwrite calls, in order
    bool start_writeback;
};

const WriteCase WRITE_CASES[] = {
    {"nothing", {}, true},
    {"one_byte", {1}, true},
    {"small_writes_across_buffer_edges", std::vector<size_t>(3000, 1021), true},
    {"exactly_one_buffer", {BUFFER}, true},
    {"a_byte_short_of_a_buffer_then_two", {BUFFER - 1, 2}, false},
    {"exactly_all_buffers", {ALL_BUFFERS}, true},
    {"one_write_larger_than_all_buffers", {3 * ALL_BUFFERS + 17}, true},
    {"mixed_sizes_past_the_writeback_step", {5, BUFFER + 3, 70000, 2 * ALL_BUFFERS, 1, 9 << 20, 4093}, true},
    {"mixed_sizes_without_writeback", {5, BUFFER + 3, 70000, 2 * ALL_BUFFERS, 1, 4093}, false},
};

class WriteBehindWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteBehindWrites, FileHoldsEveryByteInOrder)
{
    const WriteCase& c = GetParam();
    const std::string path = write_file(std::string(c.name) + ".out", "");
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    auto behind = std::make_unique<WriteBehind>();
    FILE* stream = open_write_behind(*behind, fd, c.start_writeback);
    ASSERT_NE(stream, nullptr);
    std::string expected;
    for (size_t i = 0; i < c.writes.size(); ++i) {
        const std::string bytes = pattern(c.writes[i], i);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size()) << "write " << i;
        expected += bytes;
    }
    EXPECT_EQ(fflush(stream), 0);
    EXPECT_EQ(finish_write_behind(*behind), 0);
    fclose(stream);
    EXPECT_EQ(close(fd), 0);
    const std::string written = read_file(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the bytes differ";
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriteBehindWrites, testing::ValuesIn(WRITE_CASES),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* device;
    int open_flags;
    size_t bytes;             // written in writes of 64 KiB
    bool stream_fails;        // some fwrite fails (the thread failed before the end)
    int error;                // what fwrite's errno and finish_write_behind() give
};

const FailureCase FAILURE_CASES[] = {
    // Less than a buffer: the failure shows only at the end.
    {"full_disk_found_at_the_end", "/dev/full", O_WRONLY, 1000, false, ENOSPC},
    // More than the buffers hold: the stream fails on the way.
    {"full_disk_found_on_the_way", "/dev/full", O_WRONLY, 3 * ALL_BUFFERS, true, ENOSPC},
    {"descriptor_not_open_for_writing", "/dev/zero", O_RDONLY, 3 * ALL_BUFFERS, true, EBADF},
};

class WriteBehindFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(WriteBehindFailures, FailureReachesTheStreamAndTheEnd)
{
    const FailureCase& c = GetParam();
    const int fd = open(c.device, c.open_flags);
    ASSERT_GE(fd, 0);
    auto behind = std::make_unique<WriteBehind>();
    FILE* stream = open_write_behind(*behind, fd, true);
    ASSERT_NE(stream, nullptr);
    const std::string block = pattern(64 << 10, 1);
    bool failed = false;
    int stream_error = 0;
    for (size_t done = 0; done < c.bytes && !failed; done += block.size()) {
        const size_t n = c.bytes - done < block.size() ? c.bytes - done : block.size();
        errno = 0;
        if (fwrite(block.data(), 1, n, stream) != n) {
            failed = true;
            stream_error = errno;
        }
    }
    if (!failed && fflush(stream) != 0) {
        failed = true;
        stream_error = errno;
    }
    EXPECT_EQ(failed, c.stream_fails);
    if (c.stream_fails) {
        EXPECT_EQ(stream_error, c.error);
    }
    EXPECT_EQ(finish_write_behind(*behind), c.error);
    fclose(stream);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteBehindFailures, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
