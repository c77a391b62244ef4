// Fuzz target: arbitrary bytes as the whole standard input of the start-up
// dialogue.
//
// The working directory holds an input file "in", a second name of it "link"
// and a folder "dir", so that answers reach every question. Answers that name
// a file outside that folder (any '/' in the first two answers) are left out:
// the dialogue creates its output file wherever the answer says.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fresh_run.h"

namespace {

constexpr size_t MAX_ANSWERS = 4096;
// The largest minimum weight of each table, as the prompts state it.
constexpr uint32_t LARGEST_WEIGHT[3] = {4087, 1196, 627};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the first two answers, read as the dialogue reads text answers,
// name files in the working directory.
bool names_stay_here(const std::string& answers)
{
    size_t at = 0;
    for (int answer = 0; answer < 2; ++answer) {
        while (at < answers.size() && is_blank(answers[at])) ++at;
        for (; at < answers.size() && !is_blank(answers[at]); ++at)
            if (answers[at] == '/') return false;
    }
    return true;
}

void prepare_files()
{
    struct stat info;
    if (stat("in", &info) != 0 || info.st_size != 12) fuzz::write_whole_file("in", "ATGAAACTGTAA");
    if (stat("link", &info) != 0) link("in", "link");
    if (stat("dir", &info) != 0) mkdir("dir", 0700);
}

// What the settings and files must look like when the dialogue lets the main
// loop start.
void check_dialogue_result(const RunSettings& settings, const DialogueFiles& files)
{
    if (files.input == nullptr || files.output == nullptr) abort();
    if (settings.table_index < 0 || settings.table_index > 2) abort();
    if (settings.min_weight > LARGEST_WEIGHT[settings.table_index]) abort();
    if (settings.max_slides == 0 || settings.max_distance == 0) abort();
    if (settings.min_length == 0 || settings.min_length > REGION_CAPACITY) abort();
    // Deliberate quirk: a letter given twice counts twice, so the count may
    // exceed the number of letters flagged.
    unsigned flags = 0;
    for (uint8_t flag : settings.excluded) flags += flag;
    if (flags > settings.excluded_count || (flags == 0) != (settings.excluded_count == 0)) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enter_scratch_directory();
    fuzz::quiet_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MAX_ANSWERS) return -1;
    const std::string answers(reinterpret_cast<const char*>(data), size);
    if (!names_stay_here(answers)) return -1;
    prepare_files();
    static RunSettings settings;
    static DialogueFiles files;
    fuzz::reset_run_state(settings, files);

    int status;
    {
        fuzz::StandardInput input(answers);
        status = run_dialogue(settings, files);
    }
    if (status != STATUS_NORMAL && status != STATUS_BAD_ANSWER) abort();
    if (status == STATUS_NORMAL) check_dialogue_result(settings, files);

    const bool created_output = files.output != nullptr;
    fuzz::close_open_streams(files);
    if (created_output) unlink(files.output_name); // prepare_files() puts back anything the answers named
    return 0;
}
