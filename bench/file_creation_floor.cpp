// The least any recovery tool must do to put a set of files on a disk: each file made with
// open, write and close (no temporary name, no times, no checks), then one syncfs. Run by
// recover_bench.sh on what tsk_recover wrote, it shows how fast the destination's file
// system can take those files at all, which bounds every tool's recovery time.
//
// usage: file_creation_floor SOURCE DEST [THREADS]
//   SOURCE   a folder tree; its files are read into memory first (not timed)
//   DEST     a folder that does not exist yet; the tree is made again under it
//   THREADS  writing threads (default 2); each takes whole folders, in turn
// Prints one line: files, bytes, threads, and the seconds of the writing, of the flush and
// of both.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct File {
    std::string name;
    std::vector<char> data;
};
struct Folder {
    std::string path;  // relative to SOURCE and DEST
    std::vector<File> files;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool WriteFolder(const std::string& dest, const Folder& folder) {
    const std::string base = folder.path.empty() ? dest : dest + "/" + folder.path;
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = true;
    for (const File& f : folder.files) {
        int fd = ::openat(dir, f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            ok = false;
            break;
        }
        size_t done = 0;
        while (done < f.data.size()) {
            ssize_t n = ::write(fd, f.data.data() + done, f.data.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (::close(fd) != 0 || done != f.data.size()) ok = false;
    }
    ::close(dir);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE DEST [THREADS]\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    const std::string dest = argv[2];
    const unsigned threads = argc > 3 ? unsigned(std::max(1, std::atoi(argv[3]))) : 2;

    std::map<std::string, Folder> byPath;
    size_t files = 0, bytes = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(source)) {
        const std::string rel = fs::relative(e.path(), source).string();
        if (e.is_directory()) {
            byPath[rel].path = rel;
            continue;
        }
        if (!e.is_regular_file()) continue;
        const std::string parent = fs::relative(e.path().parent_path(), source).string();
        Folder& folder = byPath[parent == "." ? "" : parent];
        folder.path = parent == "." ? "" : parent;
        std::ifstream in(e.path(), std::ios::binary);
        File f{e.path().filename().string(), std::vector<char>(std::istreambuf_iterator<char>(in), {})};
        bytes += f.data.size();
        ++files;
        folder.files.push_back(std::move(f));
    }
    std::vector<const Folder*> folders;
    for (auto& [path, folder] : byPath) folders.push_back(&folder);

    const auto start = std::chrono::steady_clock::now();
    if (::mkdir(dest.c_str(), 0755) != 0) {
        std::perror(dest.c_str());
        return 1;
    }
    for (const Folder* f : folders)  // parents sort before their children
        if (!f->path.empty() && ::mkdir((dest + "/" + f->path).c_str(), 0755) != 0) {
            std::perror(f->path.c_str());
            return 1;
        }
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < folders.size();)
                if (!WriteFolder(dest, *folders[i])) ok = false;
        });
    for (std::thread& t : pool) t.join();
    const double writing = Since(start);
    int destFd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destFd < 0 || ::syncfs(destFd) != 0) ok = false;
    if (destFd >= 0) ::close(destFd);
    const double total = Since(start);
    if (!ok) {
        std::fprintf(stderr, "writing under %s failed\n", dest.c_str());
        return 1;
    }
    std::printf("%zu files, %zu bytes, %u threads: %.3f s writing + %.3f s flush = %.3f s\n", files, bytes,
                threads, writing, total - writing, total);
    return 0;
}
