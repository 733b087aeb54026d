/*
 * Turns a results node or snapshot entry into what a result list shows: the path from
 * DisplayFolder plus Name, and facts read from the entry's stream chain, where the stream without
 * a name holds the file's data.
 */
#include "core/shown_file.h"

#include "platform/wide_string.h"

namespace app {

std::u16string ShownPath(const FileNodeInfo& node) { return node.DisplayFolder() + node.Name(); }

std::string ShownPathUtf8(const FileNodeInfo& node) { return platform::Utf8FromWide(ShownPath(node)); }

int64_t MainStreamSize(const SNAPSHOT_ENTRY* entry) {
    // A null entry starts the walk at null, so the result is 0.
    for (const ENTRY_STREAM* s = entry ? entry->streams : nullptr; s; s = s->next)
        if (!s->name) return s->size;
    return 0;
}

int NamedStreamCount(const SNAPSHOT_ENTRY* entry) {
    int named = 0;
    for (const ENTRY_STREAM* s = entry ? entry->streams : nullptr; s; s = s->next)
        if (s->name) ++named;
    return named;
}

bool IsEncrypted(const SNAPSHOT_ENTRY* entry) {
    return entry && (entry->attributes & FILE_ATTR_ENCRYPTED) != 0;
}

}  // namespace app
