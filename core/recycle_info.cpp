#include "core/recycle_info.h"

#include <cstddef>
#include <vector>

#include "core/result_paths.h"
#include "engine/little_endian.h"

namespace app {
namespace {

// The start of a $I record, each field named with its width; version 1 follows it with the
// path in a 520-byte field, version 2 with the path's length in units and the path.
struct recycle_info_header {
    uint8_t version[8];
    uint8_t file_size[8];
    uint8_t deletion_time[8];  // FILETIME
};
struct recycle_info_v2_length {
    uint8_t path_units[4];  // with the terminating zero
};
static_assert(sizeof(recycle_info_header) == kRecycleInfoHeaderBytes);

// The UTF-16LE text of `units` units at `p`, up to its first zero unit.
std::u16string TextUpToZero(const uint8_t* p, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = LoadLe16(p + 2 * i);
        if (!c) break;
        text.push_back(c);
    }
    return text;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

bool SplitOriginalPath(std::u16string_view path, std::u16string& folder, std::u16string& name) {
    folder.clear();
    name.clear();
    // "\\?\C:\..." and "\\?\UNC\server\share\...": the long-path prefix goes first.
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == u'?' || path[2] == u'.') && IsSeparator(path[3])) {
        path.remove_prefix(4);
        if (path.size() >= 4 && (path[0] == u'U' || path[0] == u'u') &&
            (path[1] == u'N' || path[1] == u'n') && (path[2] == u'C' || path[2] == u'c') &&
            IsSeparator(path[3]))
            path.remove_prefix(4);
    }
    // The drive letter: the volume is read wherever it is now, not where Windows had it.
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':') path.remove_prefix(2);
    std::vector<std::u16string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::u16string_view part = path.substr(pos, end - pos);
        // Empty and "." components say nothing; ".." and the like are kept, made safe.
        if (!part.empty() && part != u".") parts.push_back(SafeComponent(part));
        if (end >= path.size()) break;
        pos = end + 1;
    }
    if (parts.empty()) return false;
    name = std::move(parts.back());
    parts.pop_back();
    for (const std::u16string& part : parts) {
        folder += part;
        folder += u'/';
    }
    return true;
}

bool DecodeRecycleInfo(const uint8_t* data, size_t size, RecycleInfo& info) {
    info = RecycleInfo{};
    if (!data || size < kRecycleInfoHeaderBytes) return false;
    const auto& header = *reinterpret_cast<const recycle_info_header*>(data);
    uint64_t version = LoadLe64(header.version);
    std::u16string path;
    if (version == 1) {
        if (size < kRecycleInfoV1Bytes) return false;
        path =
            TextUpToZero(data + kRecycleInfoHeaderBytes, (kRecycleInfoV1Bytes - kRecycleInfoHeaderBytes) / 2);
    } else if (version == 2) {
        constexpr size_t kPathStart = kRecycleInfoHeaderBytes + sizeof(recycle_info_v2_length);
        if (size < kPathStart) return false;
        const auto& length = *reinterpret_cast<const recycle_info_v2_length*>(data + kRecycleInfoHeaderBytes);
        uint32_t units = LoadLe32(length.path_units);
        size_t room = (size - kPathStart) / 2;
        if (units == 0 || units > kRecycleInfoMaxPathUnits || units > room) return false;
        path = TextUpToZero(data + kPathStart, units);
    } else {
        return false;
    }
    if (!SplitOriginalPath(path, info.folder, info.name)) {
        info.folder.clear();
        return false;
    }
    info.version = uint32_t(version);
    info.size = LoadLe64(header.file_size);
    info.deleted = U64ToFileTime(LoadLe64(header.deletion_time));
    return true;
}

}  // namespace app
