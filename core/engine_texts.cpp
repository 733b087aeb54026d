/*
 * Holds plain English texts for the engine's message numbers. It registers them in the platform
 * string table under one private module handle, and the engine is then started with that handle.
 */
#include "core/engine_texts.h"

#include "engine/status.h"
#include "platform/string_table.h"

namespace app {
namespace {
// Only the address matters: it gives a handle that no other module shares and that stays the same
// for the life of the process.
const char kModuleTag = 0;

// One row of the table: an engine message number and its UTF-16 text.
struct Text {
    unsigned id;
    const char16_t* text;
};

// Message numbers missing from this list get no text in this table.
constexpr Text kTexts[] = {
    {STATUS_NO_MEMORY, u"out of memory"},
    {STATUS_MFT_READ, u"the master file table cannot be read"},
    {STATUS_MFT_RECORD0, u"the master file table's own record is damaged"},
    {STATUS_NO_ROOT, u"the root folder was not found; a new one was made"},
    {STATUS_NOT_NTFS, u"not an NTFS volume"},
    {STATUS_NOT_OPEN, u"the volume is not open"},
    {STATUS_OPEN_FAILED, u"the volume cannot be opened"},
    {STATUS_BOOT_READ, u"the boot sector cannot be read"},
    {STATUS_UNKNOWN_FS, u"not an NTFS, FAT or exFAT volume"},
    {STATUS_FAT_READ, u"the file allocation table cannot be read"},
    {STATUS_CLUSTER_READ, u"directory or cluster data cannot be read"},
    {STATUS_NOT_FAT, u"not a FAT volume"},
    {STATUS_NO_BITMAP, u"the cluster bitmap was not found"},
    {STATUS_BITMAP_NO_DATA, u"the cluster bitmap has no data"},
    {STATUS_BITMAP_READ, u"the cluster bitmap cannot be read"},
    {STATUS_BITMAP_PART_READ, u"the part of the cluster bitmap that maps their clusters cannot be read"},
    {MSG_NTFS_START, u"Reading the master file table"},
    {MSG_FAT_READING_TABLE, u"Reading the file allocation table"},
    {MSG_FAT_READING_FOLDERS, u"Reading folders"},
    {MSG_FAT_READING_DELETED_FOLDERS, u"Reading deleted folders"},
    {MSG_FAT_SEARCHING_FREE_SPACE, u"Searching free space for lost folders"},
    {MSG_FAT_REUSE_QUESTION, u"Use the folder clusters found by the previous deep scan?"},
    {MSG_FAT_CHECKING_KEPT_CLUSTERS, u"Checking the folder clusters kept from the previous deep scan"},
    {MSG_FLOPPY_35, u"3\u00bd-inch floppy disk"},
    {MSG_FLOPPY_525, u"5\u00bc-inch floppy disk"},
    {MSG_CDROM, u"CD drive"},
    {MSG_LOCAL_DISK, u"Local disk"},
    {MSG_REMOVABLE_DISK, u"Removable disk"},
    {MSG_NTFS_TREE, u"Building the folder tree"},
    {MSG_DIR_CLUSTERS_ONE, u"%d folder cluster found"},
    {MSG_DIR_CLUSTERS_MANY, u"%d folder clusters found"},
    {MSG_MFT_PARTIAL_QUESTION,
     u"Part of the master file table cannot be read. Go on with the part already read?"},
};
}  // namespace

// Every call returns the same address, so registration and engine start refer to the same module.
HMODULE EngineTextsModule() { return &kModuleTag; }

void RegisterEngineTexts() {
    // Walks kTexts in order and registers each text under its number for this module. Nothing is
    // checked or returned.
    for (const Text& t : kTexts) platform::RegisterString(EngineTextsModule(), t.id, t.text);
}

}  // namespace app
