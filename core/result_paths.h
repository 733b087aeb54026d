// How the application forms paths from a snapshot: folders separated by "/", the engine's
// made-up folders (lost parents, the deleted-files folder) removed, names made safe to
// write, and numbered names for names that are taken.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include "platform/win_types.h"

namespace app {

// The name the engine gives its made-up folders: the fallback text of messages 11 and 17.
inline constexpr std::u16string_view kMadeUpFolderName = u"ERROR LOADING STRING";
// The path component removed from every displayed or written path.
inline constexpr std::u16string_view kMadeUpFolderComponent = u"ERROR LOADING STRING/";

// The path with every made-up folder removed. Only a whole component is removed: a real
// folder named "MyERROR LOADING STRING" keeps its name.
std::u16string RemoveMadeUpFolders(std::u16string_view path);

// A name that can be written as one path component inside a destination folder:
// "/" and control characters become "_", and "", "." and ".." become "_", "_." and "_..",
// so a name from a damaged volume can never leave the destination folder.
std::u16string SafeComponent(std::u16string_view name);

// The numbered form of a name, as the engine numbers duplicate names: with a
// three-character extension "report (2).doc", otherwise "archive.tar.gz (1)".
std::u16string NumberedName(std::u16string_view name, int number);

// The longest name a Linux file system takes in one path component, in bytes.
inline constexpr size_t kNameMaxBytes = 255;

// `name` numbered with `number` (0: as it is) in UTF-8, no longer than `maxBytes`: a name
// too long loses characters from the end of its stem, before the extension (the part from
// the last dot, when it is at most 16 bytes), so the extension and the number survive.
std::string FittedName(std::u16string_view name, int number, size_t maxBytes = kNameMaxBytes);

// The smallest number n >= 1 for which `taken(n)` is false, assuming numbers are handed
// out in order (1, 2, 3 ... taken, then free): a few direct tries, then doubling and a
// binary search, so a folder holding 100,000 numbered names costs about 40 tries. Any n
// returned is free; gaps may be skipped. -1 when none is free below 2^30 or `taken`
// reports an error (returns -1 itself).
int FirstFreeNumber(const std::function<int(int)>& taken);

}  // namespace app
