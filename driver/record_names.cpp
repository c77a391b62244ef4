#include "record_names.h"

#include <cstdio>
#include <cstring>

namespace {

// FNV-1a, then a finaliser that spreads its bits over the whole word.
uint64_t hash_of(const char* text, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 0x100000001b3u;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    return hash != 0 ? hash : 1;
}

size_t slot_of(const std::vector<uint64_t>& table, uint64_t hash)
{
    const size_t mask = table.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    while (table[slot] != 0 && table[slot] != hash) slot = (slot + 1) & mask;
    return slot;
}

// Notes the name with this hash as seen; false if it was seen before.
bool note(RecordNames& names, uint64_t hash)
{
    if (2 * (names.count + 1) > names.hashes.size()) {
        std::vector<uint64_t> larger(names.hashes.empty() ? 1024 : 2 * names.hashes.size(), 0);
        for (const uint64_t hash : names.hashes)
            if (hash != 0) larger[slot_of(larger, hash)] = hash;
        names.hashes.swap(larger);
    }
    const size_t slot = slot_of(names.hashes, hash);
    if (names.hashes[slot] == hash) return false;
    names.hashes[slot] = hash;
    ++names.count;
    return true;
}

} // namespace

bool identify_record(RecordNames& names, const char* name, char* id)
{
    const size_t length = strlen(name);
    memcpy(id, name, length + 1);
    const uint64_t hash = hash_of(name, length);
    if (note(names, hash)) return false;
    // A name repeated many times in a row ("unnamed") goes on from its last
    // suffix rather than trying every one from 2 again.
    uint64_t n = hash == names.last_repeat_hash ? names.last_repeat_suffix : 1;
    int id_length;
    do id_length = snprintf(id, RECORD_ID_CAPACITY, "%s_%llu", name, static_cast<unsigned long long>(++n));
    while (!note(names, hash_of(id, static_cast<size_t>(id_length))));
    names.last_repeat_hash = hash;
    names.last_repeat_suffix = n;
    const bool first_repeat = !names.repeat_reported;
    names.repeat_reported = true;
    return first_repeat;
}

void report_repeated_name(const char* file, const char* name, const char* id)
{
    fprintf(stderr,
            "orfweigh: %s: record name '%s' was seen before in this run; its proteins are identified as '%s' "
            "(later repeated names are made unique the same way)\n",
            file, name, id);
}
