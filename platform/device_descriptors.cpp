/*
 * Keeps a process-wide map from device paths to read-only descriptors, so that later opens can
 * take a duplicate instead of calling open(2). Registering stores the descriptor under the path as
 * written and, when its canonical path differs, a second descriptor under that canonical path, so
 * a lookup by either spelling finds it. A lookup tries the path as written first and then its
 * canonical form, and drops an entry whose path now names a different device or file. All map
 * access happens under the registry mutex, while realpath runs outside it.
 */
#include "platform/device_descriptors.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct Registry {
    std::mutex lock;
    // The two keys of one registration hold separate descriptors, so erasing one key leaves the
    // other open.
    std::map<std::string, int> byPath;  // path as written and canonical path -> descriptor

    ~Registry() {
        for (auto& [path, fd] : byPath) ::close(fd);
    }
};

Registry& TheRegistry() {
    // A function-local static is built on first use with thread-safe initialisation, and its
    // destructor closes every stored descriptor at exit.
    static Registry registry;
    return registry;
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Fails for a missing path or a dangling link; the empty result tells callers there is no
    // canonical key to use.
    if (!::realpath(path.c_str(), resolved)) return {};
    return resolved;
}

// False when `path` now names another device or file than `fd` (a stick pulled and another
// plugged in under the same name); a path that is gone keeps its descriptor.
bool StillNames(const std::string& path, int fd) {
    struct stat named {
    }, held{};
    if (::stat(path.c_str(), &named) != 0) return true;
    if (::fstat(fd, &held) != 0) return false;
    // Block devices are compared by device number, not by inode, so a device node recreated with
    // the same number still matches.
    if (S_ISBLK(named.st_mode)) return S_ISBLK(held.st_mode) && named.st_rdev == held.st_rdev;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// A duplicate of the descriptor under `key`, or -1; one that no longer matches is dropped.
int DuplicateLocked(Registry& r, const std::string& key);

void EraseLocked(Registry& r, const std::string& key) {
    auto it = r.byPath.find(key);
    if (it == r.byPath.end()) return;
    ::close(it->second);
    r.byPath.erase(it);
}

// The caller must hold r.lock.
int DuplicateLocked(Registry& r, const std::string& key) {
    auto it = r.byPath.find(key);
    if (it == r.byPath.end()) return -1;
    if (!StillNames(key, it->second)) {
        EraseLocked(r, key);
        return -1;
    }
    // The caller owns the duplicate; a failed fcntl gives -1, the same as no entry.
    return ::fcntl(it->second, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

bool RegisterDeviceDescriptor(const std::string& path, int fd) {
    // A negative descriptor is refused without being closed; in every later refusal the descriptor
    // is closed.
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    if (path.empty() || flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::string canonical = CanonicalPath(path);
    int second = -1;
    // For example, a symlink under /dev/disk that resolves to /dev/sdb1 gets two entries; a path
    // that is already canonical gets one.
    if (!canonical.empty() && canonical != path) {
        second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // If the duplicate fails, only the path as written is registered.
        if (second < 0) canonical.clear();
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Replacing a key closes the descriptor it held before.
    EraseLocked(r, path);
    r.byPath[path] = fd;
    if (second >= 0) {
        EraseLocked(r, canonical);
        r.byPath[canonical] = second;
    }
    return true;
}

int DuplicateDeviceDescriptor(const std::string& path) {
    Registry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // With nothing registered, the check returns at once and skips realpath.
        if (r.byPath.empty()) return -1;
        int fd = DuplicateLocked(r, path);
        if (fd >= 0) return fd;
    }
    // realpath touches the file system, so the lock is released while it runs and taken again for
    // the second lookup.
    std::string canonical = CanonicalPath(path);
    if (canonical.empty()) return -1;
    std::lock_guard<std::mutex> hold(r.lock);
    return DuplicateLocked(r, canonical);
}

void ForgetDeviceDescriptor(const std::string& path) {
    std::string canonical = CanonicalPath(path);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    EraseLocked(r, path);
    if (!canonical.empty()) EraseLocked(r, canonical);
}

}  // namespace platform
