// A disk with bad sectors for the tests: mounts the failing_device FUSE file system over an
// image in a private temporary folder and hands out the path of its disk file, whose reads
// of chosen byte ranges fail with EIO. Needs root and /dev/fuse; Available() says why not.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace failing {

struct BadRange {
    uint64_t begin = 0;
    uint64_t length = 0;
};

// Empty when a FUSE mount can be made here, else the reason it cannot.
std::string Unavailable();

class FailingDisk {
public:
    FailingDisk(const std::string& image, const std::vector<BadRange>& bad);
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    // The disk file; reads touching a bad range fail with EIO.
    std::string Path() const { return folder_ + "/mnt/disk"; }
    // Replaces the bad ranges (the device rereads its list on the next read).
    void SetBad(const std::vector<BadRange>& bad);

private:
    std::string folder_;
    pid_t pid_ = -1;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace failing
