// How an offered file is shown: its in-volume path (made-up folders removed), the size of
// its data (the unnamed stream) and how many named streams it carries. Shared by every
// list of results a front end prints or draws.
#pragma once
#include <cstdint>
#include <string>
#include "core/results_walk.h"

namespace app {

// Folder (made-up folders removed) and name, as UTF-16 and as UTF-8.
std::u16string ShownPath(const FileNodeInfo& node);
std::string ShownPathUtf8(const FileNodeInfo& node);

// Size of the unnamed data stream, 0 when there is none (or no entry).
int64_t MainStreamSize(const SNAPSHOT_ENTRY* entry);

// Number of named data streams.
int NamedStreamCount(const SNAPSHOT_ENTRY* entry);

// Whether the entry is encrypted (its data are written in raw encrypted form).
bool IsEncrypted(const SNAPSHOT_ENTRY* entry);

}  // namespace app
