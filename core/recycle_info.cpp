#include "core/recycle_info.h"

#include <vector>

#include "core/result_paths.h"

namespace app {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// The UTF-16LE text of `units` units at `p`, up to its first zero unit.
std::u16string TextUpToZero(const uint8_t* p, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        char16_t c = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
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
    uint64_t version = Le64(data);
    std::u16string path;
    if (version == 1) {
        if (size < kRecycleInfoV1Bytes) return false;
        path =
            TextUpToZero(data + kRecycleInfoHeaderBytes, (kRecycleInfoV1Bytes - kRecycleInfoHeaderBytes) / 2);
    } else if (version == 2) {
        if (size < kRecycleInfoHeaderBytes + 4) return false;
        uint32_t units = Le32(data + kRecycleInfoHeaderBytes);
        size_t room = (size - kRecycleInfoHeaderBytes - 4) / 2;
        if (units == 0 || units > kRecycleInfoMaxPathUnits || units > room) return false;
        path = TextUpToZero(data + kRecycleInfoHeaderBytes + 4, units);
    } else {
        return false;
    }
    if (!SplitOriginalPath(path, info.folder, info.name)) {
        info.folder.clear();
        return false;
    }
    info.version = uint32_t(version);
    info.size = Le64(data + 8);
    info.deleted = U64ToFileTime(Le64(data + 16));
    return true;
}

}  // namespace app
