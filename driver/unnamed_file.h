// An output file made without a name (O_TMPFILE) in the folder of the file it
// will replace, and given that file's name only when a run succeeds: a run
// killed by any signal, SIGKILL included, leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <string>

// An unnamed file, open for reading and writing, in the folder of `target`,
// with `mode`; -1 where the file system cannot make one (the caller then
// makes a named temporary file instead).
int open_unnamed_beside(const std::string& target, mode_t mode);

// Gives the unnamed file `fd` the name `target`, replacing what is there in
// one step: it is linked in under a temporary name beside it, then renamed.
// Where it cannot be linked (no /proc), its bytes are copied to a named
// temporary file that is renamed instead. `noted_name` (room for
// `noted_room` bytes) holds the temporary name while it exists, for a signal
// handler to remove. 0, or the errno that made it fail.
int name_unnamed(int fd, const std::string& target, char* noted_name, size_t noted_room);
