#include "record_names.h"

#include <cstdio>
#include <cstring>

namespace {

// Eight bytes a step, so that a name's hash waits on few multiplies (every
// name is hashed twice: ahead, to prefetch its slot, and when looked up).
// Each step is a bijection of the hash for a given word, so names of one
// length that differ in one word never collide; a finaliser then spreads the
// bits over the whole word.
uint64_t hash_of(const char* text, size_t length)
{
    uint64_t hash = 0xcbf29ce484222325u ^ length;
    for (size_t i = 0; i < length; i += 8) {
        uint64_t word = 0;
        for (size_t k = 0; k < 8 && i + k < length; ++k) word |= uint64_t{static_cast<uint8_t>(text[i + k])} << (8 * k);
        hash = (hash ^ word) * 0x9e3779b97f4a7c15u;
        hash ^= hash >> 29;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    return hash != 0 ? hash : 1;
}

size_t slot_of(const uint64_t* table, size_t slots, uint64_t hash)
{
    const size_t mask = slots - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    while (table[slot] != 0 && table[slot] != hash) slot = (slot + 1) & mask;
    return slot;
}

// Makes room for one more name: the table stays at most three quarters full.
// Its memory is zeroed pages on huge pages, as a table of millions of names
// is read at random. False when the memory cannot be had.
bool make_room(RecordNames& names)
{
    if (4 * (names.count + 1) <= 3 * names.slots) return true;
    const size_t slots = names.slots == 0 ? 1024 : 2 * names.slots;
    HugePages pages;
    if (!map_huge_pages(pages, slots * sizeof(uint64_t))) return false;
    uint64_t* larger = reinterpret_cast<uint64_t*>(pages.memory);
    for (size_t i = 0; i < names.slots; ++i)
        if (names.hashes[i] != 0) larger[slot_of(larger, slots, names.hashes[i])] = names.hashes[i];
    unmap_huge_pages(names.pages);
    names.pages = pages;
    names.hashes = larger;
    names.slots = slots;
    return true;
}

// Notes the name with this hash as seen; false if it was seen before.
bool note(RecordNames& names, uint64_t hash)
{
    if (!make_room(names)) {
        // Out of memory: names are no longer told apart, and later repeats
        // keep their name.
        return true;
    }
    const size_t slot = slot_of(names.hashes, names.slots, hash);
    if (names.hashes[slot] == hash) return false;
    names.hashes[slot] = hash;
    ++names.count;
    return true;
}

} // namespace

void identify_record(RecordNames& names, const char* file, const char* name, char* id)
{
    const size_t length = strlen(name);
    memcpy(id, name, length + 1);
    const uint64_t hash = hash_of(name, length);
    if (note(names, hash)) return;
    // A name repeated many times in a row ("unnamed") goes on from its last
    // suffix rather than trying every one from 2 again.
    uint64_t n = hash == names.last_repeat_hash ? names.last_repeat_suffix : 1;
    int id_length;
    do id_length = snprintf(id, RECORD_ID_CAPACITY, "%s_%llu", name, static_cast<unsigned long long>(++n));
    while (!note(names, hash_of(id, static_cast<size_t>(id_length))));
    names.last_repeat_hash = hash;
    names.last_repeat_suffix = n;
    if (names.repeat_reported) return;
    names.repeat_reported = true;
    if (names.before_message != nullptr) names.before_message(names.message_context);
    fprintf(stderr,
            "orfweigh: %s: record name '%s' was seen before in this run; its proteins are identified as '%s' "
            "(later repeated names are made unique the same way)\n",
            file, name, id);
}

void prefetch_record_name(const RecordNames& names, const char* name, size_t length)
{
    if (names.slots == 0) return;
    __builtin_prefetch(names.hashes + (static_cast<size_t>(hash_of(name, length)) & (names.slots - 1)), 1);
}

RecordNames::~RecordNames() { unmap_huge_pages(pages); }
