/*
 * Implements FailingDisk over a child failing_device process: the constructor makes a private
 * folder under /tmp, writes the bad-range list, forks and execs the device read-only on
 * folder/mnt, then polls until the mount appears or the child dies. SetBad rewrites the same list
 * file the running device reads. The destructor unmounts, waits for the child or stops it with
 * SIGTERM, and removes the list and folders.
 */
#include "failing/failing_disk.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace failing {
namespace {

// One "begin length" decimal line per range; an empty vector yields an empty file.
void WriteBadList(const std::string& path, const std::vector<BadRange>& bad) {
    // Written aside and renamed, so the device never reads half a list.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const BadRange& r : bad) out << r.begin << ' ' << r.length << '\n';
    }
    // Both names share a folder, so the rename swaps the file in one step.
    std::rename(temp.c_str(), path.c_str());
}

}  // namespace

std::string Unavailable() {
    if (::geteuid() != 0) return "FUSE mounts need root here";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    return {};
}

FailingDisk::FailingDisk(const std::string& image, const std::vector<BadRange>& bad) {
    char pattern[] = "/tmp/undelete-failing-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    folder_ = pattern;
    const std::string mnt = folder_ + "/mnt", list = folder_ + "/bad";
    ::mkdir(mnt.c_str(), 0700);
    WriteBadList(list, bad);
    // If exec fails the child exits 127, which the polling loop below sees as an early exit.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execl(UNDELETE_FAILING_DEVICE_PATH, "failing_device", image.c_str(), list.c_str(), mnt.c_str(),
                "-o", "ro", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    // Mounted once the disk file shows up on a file system other than the folder's.
    struct stat folder {};
    ::stat(folder_.c_str(), &folder);
    for (int i = 0; i < 500; ++i) {
        struct stat st {};
        // Before the mount, mnt is an empty folder and the stat fails; afterwards the device
        // differs from the folder's.
        if (::stat(Path().c_str(), &st) == 0 && st.st_dev != folder.st_dev) {
            mounted_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Cleared so the destructor does not wait on a child already reaped.
            pid_ = -1;
            error_ = "failing_device exited before mounting";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 500 polls of 10 ms; pid_ stays set, so the destructor still stops the child.
    error_ = "failing_device did not mount within 5 s";
}

void FailingDisk::SetBad(const std::vector<BadRange>& bad) { WriteBadList(folder_ + "/bad", bad); }

FailingDisk::~FailingDisk() {
    const std::string mnt = folder_ + "/mnt";
    // A busy mount falls back to a lazy detach.
    if (mounted_ && ::umount2(mnt.c_str(), 0) != 0) ::umount2(mnt.c_str(), MNT_DETACH);
    if (pid_ > 0) {
        int status = 0;
        // The device ends when unmounted; one that does not is stopped.
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status, 0);
        }
    }
    // Empty only when mkdtemp failed, leaving nothing to remove.
    if (!folder_.empty()) {
        std::remove((folder_ + "/bad").c_str());
        ::rmdir(mnt.c_str());
        ::rmdir(folder_.c_str());
    }
}

}  // namespace failing
