// GFF3 in the order genome browsers and tabix index: the ##sequence-region
// lines of all records after the header, then each record's features by
// start.
//
// The translation closes regions frame by frame, so a record's features come
// out of order, and its length is known only at its end. The GFF3 format
// writes through a stream that holds each record's lines until its
// ##sequence-region line and features are all there, then sorts the features
// by start (a region feature first among equal starts, otherwise in the
// order they came). A record is recognised by its seqid: its lines come
// together, its ##sequence-region line before or after its features. A
// record with no feature gets no line.
//
// tabix reads a '#' line only at the top of a file (one between features
// breaks its queries), so the region lines gather in one scratch file and
// the sorted features in another, and both are written out when the stream
// is closed: the output comes all at the end.
//
// Memory stays bounded: past GFF3_GROUP_BYTES of lines (or GFF3_GROUP_LINES)
// the lines held are sorted and written to a third scratch file as a run;
// the runs are merged at the record's end, GFF3_MERGE_RUNS at a time. The
// scratch files have no name, in $TMPDIR or /tmp.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// About 3.5 MiB in all: the lines held and their keys, and a buffer per run
// while runs are merged. A feature line is at most some 7 KiB (a record name
// of 1024 bytes, escaped, twice).
constexpr size_t GFF3_GROUP_BYTES = size_t{2} << 20;
constexpr size_t GFF3_GROUP_LINES = size_t{1} << 14;
constexpr size_t GFF3_LINE_BYTES = size_t{16} << 10; // the longest feature line taken
constexpr size_t GFF3_MERGE_RUNS = 32;
constexpr size_t GFF3_RUN_BUFFER = size_t{32} << 10;

struct Gff3Line {
    uint64_t start; // column 4
    uint32_t rank;  // 0 for the record's region feature, 1 for the others
    uint32_t length;
    size_t offset;  // in Gff3Order::group
};

struct Gff3Run {
    off_t offset, size; // in the runs' scratch file
};

// A file without a name, appended to through a buffer of its own.
struct Gff3Scratch {
    int fd = -1; // opened at the first byte
    off_t end = 0; // counting what is staged
    char* staging = nullptr; // GFF3_RUN_BUFFER bytes
    size_t staged = 0;
};

struct Gff3Order {
    FILE* destination = nullptr;
    int error = 0; // errno of the first failure
    // Bounds on what is held and merged at once; tests set them lower to
    // take the scratch file's way with a few lines.
    size_t group_limit = GFF3_GROUP_BYTES, lines_limit = GFF3_GROUP_LINES, runs_limit = GFF3_MERGE_RUNS;

    // The line being received, and whether it is a comment line too long to
    // hold, passed on as it comes.
    char* line = nullptr;
    size_t line_used = 0;
    bool passing = false;
    bool started = false; // a record's line has come: comments go after the features so far

    // The record whose lines are held: its seqid, its ##sequence-region line.
    char* seqid = nullptr;
    size_t seqid_length = 0;
    bool has_seqid = false;
    char* region_line = nullptr;
    size_t region_length = 0;

    char* group = nullptr; // GFF3_GROUP_BYTES of feature lines
    size_t group_used = 0;
    std::vector<Gff3Line> lines;

    Gff3Scratch runs_file;  // the sorted runs of a record too large to hold
    std::vector<Gff3Run> runs;
    Gff3Scratch regions;    // every record's ##sequence-region line
    Gff3Scratch features;   // every record's features, in order
};

// A stream that writes to `destination` in that order, or null (errno set).
// Unbuffered: the order keeps its own buffers.
FILE* open_gff3_order(Gff3Order& order, FILE* destination);

// Closes the stream, writes the region lines and the features to the
// destination and frees the order; 0, or the errno of the first failure.
int close_gff3_order(Gff3Order& order, FILE* stream);
