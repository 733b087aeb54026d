/*
 * Builds the engine's table of entry points and the one-time setup that unlocks it. The volume
 * wrappers turn a null object into 0 or a no-op. CreateSnapshot picks the snapshot class from the
 * file system the opened volume reports. InitializeEngine must run before GetEngineApi: the table
 * is handed out only once InitializeOnce has found an NT-family platform, and g_facts is written
 * only inside that call_once.
 */
#include "engine/interface.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "engine/enumeration.h"
#include "engine/exfat/exfat_snapshot.h"
#include "engine/fat/fat_snapshot.h"
#include "engine/ntfs/mft_snapshot.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/volume.h"
#include "engine/volume_icons.h"
#include "platform/version.h"

namespace {

// Filled once by InitializeOnce; when the version query fails every flag stays false, and
// GetEngineApi then returns null.
struct EngineFacts {
    bool versionQueried = false;
    bool ntFamily = false;
    bool nt6OrLater = false;
} g_facts;

// Returns null when memory is exhausted instead of throwing, since callers of the table cannot
// catch C++ exceptions.
VolumeAccess* CreateVolumeEntry() { return new (std::nothrow) VolumeAccess(); }
int32_t OpenVolumeEntry(VolumeAccess* v, const WCHAR* path) { return v ? v->OpenVolume(path) : 0; }
uint32_t GetClusterSizeEntry(VolumeAccess* v) { return v ? v->GetClusterSize() : 0; }
void CloseVolumeEntry(VolumeAccess* v) {
    if (v) v->CloseVolume();
}
// Releases the object; the caller closes it first, but an open one is closed rather than leaked.
void DeleteVolumeEntry(VolumeAccess* v) { delete v; }
int32_t ReadClustersEntry(VolumeAccess* v, void* buffer, uint64_t first, uint32_t count) {
    return v ? v->ReadClusters(buffer, first, count) : 0;
}

}  // namespace

CSnapshot* CreateSnapshot(VolumeAccess* volume) {
    if (!volume) return nullptr;
    switch (volume->kind) {
        case FS_FAT:
            return NewFatSnapshot(volume);
        case FS_NTFS:
            return NewMftSnapshot(volume);
        case FS_EXFAT:
            return NewExFatSnapshot(volume);
        default:
            return nullptr;
    }
}

namespace {

// Filled by position, so the order must match the fields of UndeleteApi one for one; a field added
// there without a matching entry here shifts every later slot.
const UndeleteApi kApi = {
    EnumerateVolumes,   FreeVolumeList,    CreateVolumeEntry, OpenVolumeEntry,      GetClusterSizeEntry,
    CloseVolumeEntry,   DeleteVolumeEntry, GetVolumeIcon,     GetVolumeDisplayName, CreateSnapshot,
    TakeSnapshot,       DeleteSnapshot,    OpenStream,        ReadStream,           CloseStream,
    CreateEfsExport,    EfsExportCallback, DeleteEfsExport,   GetFirstCluster,      GetLastStatus,
    GetLastSystemError, FreeExtentList,    ReadClustersEntry,
};

// When the version query fails this returns at once, so the message ring is not set up either.
void InitializeOnce() {
    platform::OsVersionInfo info{};
    // The size field must be set before the call so that GetVersionEx knows which layout of the
    // structure to fill.
    info.size = platform::kVersionInfoSize;
    if (!platform::GetVersionEx(&info)) return;
    g_facts.versionQueried = true;
    g_facts.ntFamily = info.platformId == platform::kPlatformNt;
    // For example, a major version of 10 or 6 gives true and 5 gives false; a platform that is not
    // NT never counts.
    g_facts.nt6OrLater = g_facts.ntFamily && info.majorVersion >= 6;
    // The Windows shell and icon libraries have no counterpart to
    // load here: icons are named, not loaded.
    if (!InitMessageRing()) std::fputs("Undelete: Insufficient memory\n", stderr);
}

}  // namespace

int32_t InitializeEngine(HMODULE module) {
    // SetHostModule runs on every call, but InitializeOnce runs only the first time; concurrent
    // callers wait until it finishes.
    static std::once_flag once;
    SetHostModule(module);
    std::call_once(once, InitializeOnce);
    return 1;
}

// Before InitializeEngine, ntFamily is still false, so this is null.
const UndeleteApi* GetEngineApi() { return g_facts.ntFamily ? &kApi : nullptr; }
