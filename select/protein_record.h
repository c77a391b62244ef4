// Protein records: the output file's only content.
#pragma once

#include <cstdint>

constexpr uint32_t LINE_WIDTH = 60; // residues per sequence line

// Appends one record to the output stream and counts it in proteins_written:
// the header line, the protein in lines of LINE_WIDTH, and an empty line.
//   frame          0-5, shown as 1-6
//   position_base  passed on from the region; the printed position is
//                  position_base + 3 * m_offset + 1 in a forward frame and
//                  position_base + 1 in a reverse one
//   m_offset       index of the M in its region
//   protein        `length` characters from the M to the region's end
//   weight         the best window's weight
//   window_start   index of the best window's first residue, the M being 0
void write_record(int frame, uint64_t position_base, uint32_t m_offset, const char* protein, uint32_t length,
                  uint32_t weight, uint32_t window_start);

// The errno of the first failed write to the output stream, or 0.
int output_error();
