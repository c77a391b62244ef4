// orfweigh: finds likely secreted proteins in the six reading frames of a DNA
// sequence. All configuration comes from the start-up dialogue.
#include "run_settings.h"

int main()
{
    int status = run_dialogue();
    if (status == STATUS_NORMAL) status = run_main_loop();
    return status;
}
