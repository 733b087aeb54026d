/* A disk with bad sectors, for tests: a FUSE file system that serves one image file as
 * MOUNTPOINT/disk and answers every read touching a listed byte range with EIO, as a
 * failing disk does. Reads go straight through (direct I/O, no page cache), so a read of
 * one sector asks for exactly that sector.
 *
 *   failing_device IMAGE BADLIST MOUNTPOINT [FUSE options]
 *
 * BADLIST holds "BEGIN LENGTH" lines (bytes, decimal). It is read again whenever it
 * changes, so a test can move the bad sectors without remounting. Runs in the foreground
 * until unmounted. */
#define FUSE_USE_VERSION 31
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int kMaxRanges = 1024;

struct Device {
    int image = -1;
    off_t size = 0;
    const char* badList = nullptr;
    struct timespec badListTime {};
    uint64_t begin[kMaxRanges] = {}, end[kMaxRanges] = {};
    int count = 0;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};
static Device g;

static void LoadBadList(void) {
    struct stat st;
    if (stat(g.badList, &st) != 0) {
        g.count = 0;
        return;
    }
    if (st.st_mtim.tv_sec == g.badListTime.tv_sec && st.st_mtim.tv_nsec == g.badListTime.tv_nsec) return;
    g.badListTime = st.st_mtim;
    FILE* f = fopen(g.badList, "r");
    g.count = 0;
    if (!f) return;
    uint64_t b, n;
    while (g.count < kMaxRanges && fscanf(f, "%" SCNu64 " %" SCNu64, &b, &n) == 2) {
        g.begin[g.count] = b;
        g.end[g.count] = b + n;
        ++g.count;
    }
    fclose(f);
}

static int Touches(uint64_t b, uint64_t e) {
    pthread_mutex_lock(&g.lock);
    LoadBadList();
    int hit = 0;
    for (int i = 0; i < g.count && !hit; ++i) hit = g.begin[i] < e && b < g.end[i];
    pthread_mutex_unlock(&g.lock);
    return hit;
}

static int DoGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = g.size;
    return 0;
}

static int DoReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags) {
    (void)off, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "disk", nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

static int DoOpen(const char* path, struct fuse_file_info* fi) {
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    return 0;
}

static int DoRead(const char* path, char* buf, size_t size, off_t off, struct fuse_file_info* fi) {
    (void)path, (void)fi;
    if (off >= g.size) return 0;
    if (off_t(size) > g.size - off) size = size_t(g.size - off);
    if (Touches(uint64_t(off), uint64_t(off) + size)) return -EIO;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(g.image, buf + done, size - done, off + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return int(done);
}

static fuse_operations MakeOperations() {
    fuse_operations ops{};
    ops.getattr = DoGetattr;
    ops.open = DoOpen;
    ops.read = DoRead;
    ops.readdir = DoReaddir;
    return ops;
}
static const fuse_operations kOperations = MakeOperations();

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s IMAGE BADLIST MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    g.image = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (g.image < 0) {
        perror(argv[1]);
        return 1;
    }
    struct stat st;
    if (fstat(g.image, &st) != 0) return 1;
    g.size = st.st_size;
    // The file system may change its working folder: the list is kept by absolute path.
    static char badList[PATH_MAX];
    if (!realpath(argv[2], badList)) {
        perror(argv[2]);
        return 1;
    }
    g.badList = badList;
    /* fuse_main gets: program, mount point, foreground, single-threaded, extra options. */
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[3];
    args[n++] = const_cast<char*>("-f");
    args[n++] = const_cast<char*>("-s");
    for (int i = 4; i < argc && n < 63; ++i) args[n++] = argv[i];
    args[n] = nullptr;
    return fuse_main(n, args, &kOperations, nullptr);
}
