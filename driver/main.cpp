// orfweigh: finds likely secreted proteins in the six reading frames of DNA.
// Without arguments it asks its questions on the console (the dialogue);
// with any argument it is a command-line tool (see orfweigh --help).
#include "command_line.h"
#include "dialogue.h"

namespace {

// Large (the frames hold the longest region the command line scans, the
// dialogue's files their output buffer), so static: only the pages a run
// touches take memory, and the output buffer outlives the output file.
RunSettings settings;
Run run;
DialogueFiles files;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) return run_command_line(argc, argv, settings, run);
    int status = run_dialogue(settings, files);
    if (status == STATUS_NORMAL) status = run_dialogue_loop(settings, run, files);
    return check_standard_output(status);
}
