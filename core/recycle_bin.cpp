/*
 * Pairs recycled "$R" entries with their "$I" records inside one user folder of the bin, reading
 * each record's bytes through a reader built on the engine's stream calls. A process-wide
 * registry, guarded by a mutex, maps a snapshot root to the engine table and volume it came from,
 * so RegisteredEntryBytes can hand any walk a reader for that snapshot. The RecycleFolder
 * constructor sorts children by name into recycled entries and records, decodes trusted records,
 * then gives each recycled entry the best-agreeing record with the same key, which PlaceOf looks
 * up.
 */
#include "core/recycle_bin.h"

#include <algorithm>
#include <mutex>

#include "core/shown_file.h"

namespace app {
namespace {

// Only ASCII A to Z are folded, so u'R' becomes u'r' while letters outside ASCII keep their case.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string LowerKey(std::u16string_view text) {
    std::u16string key(text);
    for (char16_t& c : key) c = AsciiLower(c);
    return key;
}

// The first stream in the list whose name is null is the unnamed one; null when there is none.
ENTRY_STREAM* UnnamedStream(SNAPSHOT_ENTRY& entry) {
    for (ENTRY_STREAM* s = entry.streams; s; s = s->next)
        if (!s->name) return s;
    return nullptr;
}

struct Registered {
    const UndeleteApi* api;
    VolumeAccess* volume;
};

// Function-local statics are built on first use, so registration from any thread does not depend
// on static initialization order.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<const SNAPSHOT_ENTRY*, Registered>& Registry() {
    static std::unordered_map<const SNAPSHOT_ENTRY*, Registered> registry;
    return registry;
}

// A record whose data the rating says were (partly) written over is no record any more.
bool Trusted(const SNAPSHOT_ENTRY& entry) {
    // A live entry always counts; a deleted one only when rated excellent, good or unrated.
    return !IsDeleted(entry) || entry.chance == CHANCE_EXCELLENT || entry.chance == CHANCE_GOOD ||
           entry.chance == CHANCE_UNRATED;
}

struct Candidate {
    const CHILD_LINK* link;
    RecycleInfo info;
};

}  // namespace

EntryBytesReader EngineEntryBytes(const UndeleteApi* api, VolumeAccess* volume) {
    if (!api || !volume) return {};
    return [api, volume](SNAPSHOT_ENTRY& entry, size_t maxBytes, std::vector<uint8_t>& bytes) {
        bytes.clear();
        ENTRY_STREAM* stream = UnnamedStream(entry);
        // Empty, negative or oversized streams are refused before anything is read or allocated.
        if (!stream || stream->size <= 0 || uint64_t(stream->size) > maxBytes) return false;
        const size_t size = size_t(stream->size);
        const size_t clusterBytes = api->GetClusterSize(volume);
        if (clusterBytes == 0) return false;
        StreamReader* reader = api->OpenStream(volume, stream);
        if (!reader) return false;
        // Resident data come in one read of the whole stream, clusters one at a time.
        std::vector<uint8_t> buffer(std::max(clusterBytes, size));
        bool ok = true;
        while (bytes.size() < size) {
            if (!api->ReadStream(reader, buffer.data(), 1)) {
                ok = false;
                break;
            }
            // Non-resident data arrive a cluster per read and the last read keeps only what
            // remains: a 5000-byte stream with 4096-byte clusters keeps 4096, then 904.
            size_t take = stream->residentData ? size : std::min(clusterBytes, size - bytes.size());
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(take));
        }
        api->CloseStream(reader);
        return ok;
    };
}

void RegisterSnapshotVolume(const SNAPSHOT_ENTRY* root, const UndeleteApi* api, VolumeAccess* volume) {
    if (!root) return;
    std::lock_guard lock(RegistryLock());
    // Registering a root again replaces its earlier table and volume.
    Registry()[root] = Registered{api, volume};
}

void UnregisterSnapshotVolume(const SNAPSHOT_ENTRY* root) {
    std::lock_guard lock(RegistryLock());
    Registry().erase(root);
}

EntryBytesReader RegisteredEntryBytes(const SNAPSHOT_ENTRY* root) {
    std::lock_guard lock(RegistryLock());
    auto it = Registry().find(root);
    if (it == Registry().end()) return {};
    return EngineEntryBytes(it->second.api, it->second.volume);
}

bool IsRecycleBinName(const WCHAR* name, bool deleted) {
    if (!name) return false;
    std::u16string lower = LowerKey(name);
    if (lower == u"$recycle.bin") return true;
    // A deleted name of 12 units matches when its last 11 are "recycle.bin", whatever its first
    // unit is.
    return deleted && lower.size() == 12 && lower.compare(1, 11, u"recycle.bin") == 0;
}

BinEntryKind ClassifyBinEntry(const WCHAR* name, bool deleted, std::u16string* key) {
    if (!name) return BinEntryKind::Other;
    std::u16string_view text(name);
    // A name of fewer than 3 units has no key; a live name must begin with "$". For
    // "$IAB12CD.docx" the kind is Record and the key is "ab12cd.docx".
    if (text.size() < 3 || (text[0] != u'$' && !deleted)) return BinEntryKind::Other;
    char16_t kind = AsciiLower(text[1]);
    if (kind != u'r' && kind != u'i') return BinEntryKind::Other;
    if (key) *key = LowerKey(text.substr(2));
    return kind == u'r' ? BinEntryKind::Recycled : BinEntryKind::Record;
}

RecycleFolder::RecycleFolder(const SNAPSHOT_ENTRY& userFolder, const EntryBytesReader& read) {
    // A folder without a child array, with the marker in its place, or with no children leaves
    // every set empty.
    if (!userFolder.isDirectory || !userFolder.children || userFolder.children == CHILDREN_MARK ||
        userFolder.childCount <= 0)
        return;
    std::unordered_map<std::u16string, std::vector<Candidate>> records;
    std::vector<std::pair<const CHILD_LINK*, std::u16string>> recycled;
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < userFolder.childCount; ++i) {
        const CHILD_LINK* link = &userFolder.children[i];
        if (!link->entry || !link->name || !link->name->name) continue;
        SNAPSHOT_ENTRY& entry = *link->entry;
        std::u16string key;
        switch (ClassifyBinEntry(link->name->name, IsDeleted(entry), &key)) {
            case BinEntryKind::Recycled:
                recycled_.insert(link);
                recycled.emplace_back(link, std::move(key));
                break;
            case BinEntryKind::Record: {
                // A folder named like a record is neither a record nor a candidate.
                if (entry.isDirectory) break;
                // Whether it decodes or not, its bytes are the bin's, not a person's file.
                records_.insert(link);
                // Without a reader, or when the entry is untrusted, the child stays a record but
                // offers no place.
                if (!read || !Trusted(entry)) break;
                Candidate c{link, {}};
                if (read(entry, kRecycleInfoMaxBytes, bytes) &&
                    DecodeRecycleInfo(bytes.data(), bytes.size(), c.info))
                    records[key].push_back(std::move(c));
                break;
            }
            case BinEntryKind::Other:
                break;
        }
    }
    // Keys repeat when the bin was filled and emptied more than once: a recycled entry takes
    // the record that agrees with it best (the same live or deleted state, then the same
    // size for a file), the first such in folder order.
    for (const auto& [link, key] : recycled) {
        auto found = records.find(key);
        if (found == records.end()) continue;
        const SNAPSHOT_ENTRY& entry = *link->entry;
        const Candidate* best = nullptr;
        int bestScore = -1;
        for (const Candidate& c : found->second) {
            int score = 0;
            if (IsDeleted(*c.link->entry) == IsDeleted(entry)) score += 1;
            // Equal state scores 1 and equal size 2, so size outweighs state; the strict
            // comparison keeps the earliest candidate on a tie. A folder is compared on state
            // alone.
            if (!entry.isDirectory && c.info.size == uint64_t(MainStreamSize(&entry))) score += 2;
            if (score > bestScore) {
                best = &c;
                bestScore = score;
            }
        }
        // Any key with candidates yields a best one, since every score beats -1; an unpaired
        // recycled entry stays only in recycled_.
        if (best) places_.emplace(link, best->info);
    }
}

const RecycleInfo* RecycleFolder::PlaceOf(const CHILD_LINK* link) const {
    auto it = places_.find(link);
    return it == places_.end() ? nullptr : &it->second;
}

}  // namespace app
