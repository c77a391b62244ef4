// Signal-sequence weight tables and the weight of one window.
#pragma once

#include <cstdint>

#include "../core/settings.h" // WINDOW_LENGTH

// Indexed by table (0 eukaryotic, 1 gram-negative, 2 gram-positive), by
// letter - 'A' and by window position - 1.
extern const uint32_t WEIGHT_TABLES[3][26][WINDOW_LENGTH];

// Weight of the window that starts at `residues`, under table `table_index`. `n` (at least 1) counts the characters from there to the end
// of the region; the window covers at most 15 of them and never the final
// stop mark. All characters weighed must be letters 'A' to 'Z'.
uint32_t window_weight(int table_index, const char* residues, uint32_t n);

// The weights of the `count` windows (1 to WINDOWS_AT_ONCE) that start at
// residues[0], residues[1], ...: weights[s] is window_weight(table_index,
// residues + s, n - s). `n` (at least count) counts the characters from
// residues[0] to the end of the region.
constexpr uint32_t WINDOWS_AT_ONCE = 16;
void window_weights(int table_index, const char* residues, uint32_t n, uint32_t count, uint16_t* weights);
