#include "platform/known_bad_areas.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

#include "platform/last_error.h"

namespace platform {
namespace {

// A block device is known by its device number, anything else by device and inode.
using FileKey = std::pair<uint64_t, uint64_t>;

FileKey KeyOf(const struct stat& st) {
    if (S_ISBLK(st.st_mode)) return {uint64_t(st.st_rdev), 0};
    return {uint64_t(st.st_dev), uint64_t(st.st_ino) + 1};
}

std::mutex gMutex;
std::map<FileKey, std::vector<ByteRange>> gAreas;

}  // namespace

bool RegisterKnownBadAreas(const std::string& path, const std::vector<ByteRange>& areas) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gAreas[KeyOf(st)] = areas;
    return true;
}

void ClearKnownBadAreas() {
    std::lock_guard<std::mutex> lock(gMutex);
    gAreas.clear();
}

std::vector<ByteRange> KnownBadAreasFor(int fd) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gAreas.empty()) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    auto it = gAreas.find(KeyOf(st));
    return it == gAreas.end() ? std::vector<ByteRange>{} : it->second;
}

}  // namespace platform
