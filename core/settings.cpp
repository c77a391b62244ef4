/*
 * Checks run settings against their bounds, in the order the dialogue asks them, and turns zero
 * answers into their defaults.
 */
#include "settings.h"

SettingsProblem check_settings(const RunSettings& settings, uint32_t longest_region)
{
    // The table is checked first, because the weight check indexes MAX_WEIGHT by it.
    if (settings.table_index < 0 || settings.table_index >= TABLE_COUNT) return SETTINGS_UNKNOWN_TABLE;
    if (settings.min_weight > MAX_WEIGHT[settings.table_index]) return SETTINGS_WEIGHT_TOO_HIGH;
    if (settings.min_length > longest_region) return SETTINGS_LENGTH_TOO_HIGH;
    return SETTINGS_OK;
}

void apply_setting_defaults(RunSettings& settings)
{
    if (settings.max_slides == 0) settings.max_slides = 1;
    if (settings.max_distance == 0) settings.max_distance = 10;
    if (settings.min_length == 0) settings.min_length = 1;
}
