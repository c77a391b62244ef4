// orfweigh: finds likely secreted proteins in the six reading frames of DNA.
// Without arguments it asks its questions on the console (the dialogue);
// with any argument it is a command-line tool (see orfweigh --help).
#include "command_line.h"
#include "dialogue.h"

namespace {

// Large (the frames hold the longest region the command line scans), so
// static: only the pages a run touches take memory.
RunSettings settings;
Run run;

} // namespace

int main(int argc, char** argv)
{
    connect_run(run);
    if (argc > 1) return run_command_line(argc, argv, settings, run);
    DialogueFiles files;
    int status = run_dialogue(settings, files);
    if (status == STATUS_NORMAL) status = run_dialogue_loop(settings, run, files);
    return check_standard_output(status);
}
