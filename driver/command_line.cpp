#include "command_line.h"

int run_command_line(int, char**, RunSettings&, Run&) { return STATUS_BAD_ANSWER; }
