// The text --help prints: what orfweigh does, its options with their
// defaults, examples and the exit statuses.
#pragma once

extern const char USAGE[];
