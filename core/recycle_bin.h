// The Windows Recycle Bin on a volume: in "$Recycle.Bin/<user SID>/" each recycled file or
// folder is renamed "$R" + six characters + its extension, and "$I" + the same characters
// holds its original path, size and deletion time. This pairs the two within one user
// folder, whichever of them are live or deleted, so the results walk can show a recycled
// entry under its original folder and name. The record is read through the engine table.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/recycle_info.h"
#include "engine/interface.h"

namespace app {

// Reads the unnamed stream of `entry`, at most `maxBytes` of it, into `bytes`; false when it
// cannot be read.
using EntryBytesReader =
    std::function<bool(SNAPSHOT_ENTRY& entry, size_t maxBytes, std::vector<uint8_t>& bytes)>;

// A reader over the engine table's stream reader on an opened volume.
EntryBytesReader EngineEntryBytes(const UndeleteApi* api, VolumeAccess* volume);

// The volume each held snapshot was taken from, so that any walk over a snapshot's tree (in
// either front end) can read the bin's records: the scan driver registers a snapshot's root
// when the snapshot is taken and unregisters it when the snapshot is released.
void RegisterSnapshotVolume(const SNAPSHOT_ENTRY* root, const UndeleteApi* api, VolumeAccess* volume);
void UnregisterSnapshotVolume(const SNAPSHOT_ENTRY* root);
// The reader for a registered root; empty when the root is not registered.
EntryBytesReader RegisteredEntryBytes(const SNAPSHOT_ENTRY* root);

// Whether a folder name is the bin's: "$Recycle.Bin" in any case. A deleted FAT entry without
// a long name has lost its first character, so then only the rest counts.
bool IsRecycleBinName(const WCHAR* name, bool deleted);

enum class BinEntryKind { Other, Recycled, Record };

// What a name inside a user folder is: "$R..." a recycled entry, "$I..." a record, with the
// part after those two characters as the key that pairs them (compared without regard to
// ASCII case). A deleted entry may have lost its "$" (FAT short names).
BinEntryKind ClassifyBinEntry(const WCHAR* name, bool deleted, std::u16string* key);

// The pairing of one user folder's children, made once when the walk enters the folder.
class RecycleFolder {
public:
    RecycleFolder(const SNAPSHOT_ENTRY& userFolder, const EntryBytesReader& read);

    // The original place of a child that is a paired recycled entry, or null.
    const RecycleInfo* PlaceOf(const CHILD_LINK* link) const;
    // Whether a child is a record the bin keeps (a "$I..." file, whether it decodes or not),
    // not a person's file.
    bool IsRecord(const CHILD_LINK* link) const { return records_.count(link) != 0; }
    // Whether a child is named as a recycled entry ("$R..."), paired or not.
    bool IsRecycledEntry(const CHILD_LINK* link) const { return recycled_.count(link) != 0; }

private:
    std::unordered_map<const CHILD_LINK*, RecycleInfo> places_;
    std::unordered_set<const CHILD_LINK*> records_;
    std::unordered_set<const CHILD_LINK*> recycled_;
};

}  // namespace app
