/*
 * Runs an outside document converter inside a sandbox program, gives it a private temporary copy
 * of the document and collects its output and messages within set limits. RunConfinedConverter
 * checks the paths, writes the copy (a scoped object removes it once it exists), builds the
 * sandbox command line and forks a child that sets resource limits and execs the sandbox. It then
 * polls the two pipes until both close or until the deadline, the cancel flag or the output cap
 * stops the run. The whole process group is killed and reaped before the exit status is turned
 * into a ConverterOutcome. RemoveStaleConverterCopies deletes copies left by processes that no
 * longer run.
 */
#include "core/confined_converter.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace app {
namespace {

constexpr char kDocumentInside[] = "/document";
constexpr int kPollMilliseconds = 50;

std::string TemporaryFolder(const std::string& folder) {
    // An empty folder falls back to TMPDIR, but only when TMPDIR is an absolute path; otherwise
    // /tmp is used.
    if (!folder.empty()) return folder;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? tmp : "/tmp";
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        // A write interrupted by a signal is retried; zero bytes or an error ends with false and
        // leaves errno for the caller.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The sandbox's command line: an empty root with the system's program folders and the
// named paths read-only, the document read-only at kDocumentInside.
std::vector<std::string> SandboxArguments(const ConverterCommand& command, const std::string& copy) {
    std::vector<std::string> a = {command.sandbox, "--unshare-all", "--die-with-parent", "--new-session",
                                  "--cap-drop",    "ALL",           "--clearenv",        "--ro-bind",
                                  "/usr",          "/usr"};
    // /lib, /lib64, /bin ... are links into /usr on a merged system, folders elsewhere.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        struct stat st;
        // A top folder that does not exist is skipped.
        if (::lstat(top, &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(top, target, sizeof target - 1);
            if (n <= 0) continue;
            // The link is made again inside with the same target text, so a relative target
            // resolves against the sandbox's root the same way it does outside.
            a.insert(a.end(), {"--symlink", std::string(target, size_t(n)), top});
        } else if (S_ISDIR(st.st_mode)) {
            a.insert(a.end(), {"--ro-bind", top, top});
        }
    }
    // --ro-bind-try skips a named path that does not exist instead of making the sandbox fail.
    for (const std::string& p : command.readOnlyPaths) a.insert(a.end(), {"--ro-bind-try", p, p});
    a.insert(a.end(), {"--ro-bind", copy, kDocumentInside, "--chdir", "/", "--", command.program});
    for (const std::string& arg : command.arguments)
        a.push_back(arg == kDocumentArgument ? kDocumentInside : arg);
    return a;
}

void SetLimit(int resource, rlim_t value) {
    // Soft and hard limits are equal, so the child cannot raise the limit again; the call's result
    // is ignored.
    struct rlimit limit = {value, value};
    ::setrlimit(resource, &limit);
}

void Trim(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
}

bool ProcessRuns(long pid) {
    // A pid outside the positive pid_t range counts as not running. Signal 0 only tests: success,
    // or EPERM for a process that exists but belongs to another user, means it runs.
    if (pid <= 0 || pid > INT32_MAX) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

ConverterResult RunConfinedConverter(const ConverterCommand& command, const uint8_t* document, size_t size,
                                     const std::atomic<bool>* cancel) {
    ConverterResult result;
    auto fail = [&](ConverterOutcome outcome, std::string why) {
        result.outcome = outcome;
        result.error = std::move(why);
        return result;
    };
    if (command.program.empty() || command.program.front() != '/')
        return fail(ConverterOutcome::CannotRun,
                    "the converter " + command.program + " is not named by an absolute path");
    if (command.sandbox.empty() || command.sandbox.front() != '/' ||
        ::access(command.sandbox.c_str(), X_OK) != 0)
        return fail(ConverterOutcome::NoSandbox, "no sandbox is available (" + command.sandbox +
                                                     " cannot be run), so the converter is not run");
    if (::access(command.program.c_str(), X_OK) != 0)
        return fail(ConverterOutcome::CannotRun,
                    "cannot run " + command.program + ": " + std::strerror(errno));

    // The private copy the sandbox binds read-only.
    std::string copy = TemporaryFolder(command.temporaryFolder) + "/" + kConverterCopyPrefix +
                       std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp replaces the six X's in copy with a unique suffix and creates the file. The pid in
    // the name lets RemoveStaleConverterCopies tell a leftover copy from the copy of a run still
    // going.
    int fd = ::mkostemp(copy.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(ConverterOutcome::CannotRun,
                    std::string("cannot make a temporary copy: ") + std::strerror(errno));
    // A null document gives an empty copy. errno is saved before close can change it.
    bool written = WriteAll(fd, document, document ? size : 0);
    int writeErrno = errno;
    ::close(fd);
    struct CopyRemover {
        std::string path;
        ~CopyRemover() { ::unlink(path.c_str()); }
    } remover{copy};
    if (!written)
        return fail(ConverterOutcome::CannotRun,
                    std::string("cannot write the temporary copy: ") + std::strerror(writeErrno));

    // Everything the child needs is made before fork: after it only system calls.
    std::vector<std::string> args = SandboxArguments(command, copy);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the execve below.
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    // The sandbox itself starts with an empty environment.
    char* envp[] = {nullptr};
    int out[2], err[2];
    // Every pipe is close-on-exec. The child's dup2 onto 1 and 2 makes copies without that flag,
    // so only those ends reach the sandbox.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return fail(ConverterOutcome::CannotRun, std::string("cannot make a pipe: ") + std::strerror(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        return fail(ConverterOutcome::CannotRun, std::string("cannot make a pipe: ") + std::strerror(e));
    }
    // Tells whether the sandbox program itself started: closed by a successful exec, or
    // given the errno of a failed one.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        int e = errno;
        // A failure here also closes all four ends made before.
        for (int f : {out[0], out[1], err[0], err[1]}) ::close(f);
        return fail(ConverterOutcome::CannotRun, std::string("cannot make a pipe: ") + std::strerror(e));
    }
    const ConverterLimits& limits = command.limits;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Standard input reads /dev/null, so the converter cannot read this process's input.
        int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // When started[1] already is descriptor 3, no dup2 happens and the close-on-exec flag from
        // pipe2 stays.
        if (started[1] != 3) {
            ::dup2(started[1], 3);  // dup2 clears close-on-exec: set it again
            ::fcntl(3, F_SETFD, FD_CLOEXEC);
        }
        ::close_range(4, ~0U, 0);  // nothing else of this process reaches the sandbox
        // These limits pass through exec and so bind the sandbox and the converter alike: address
        // space, no file writing (SIGXFSZ), no core files, open descriptors and no locked memory.
        SetLimit(RLIMIT_AS, rlim_t(limits.addressSpaceBytes));
        // The soft limit sends SIGXCPU; the hard one, a second later, SIGKILL.
        struct rlimit cpu = {rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        SetLimit(RLIMIT_FSIZE, 0);
        SetLimit(RLIMIT_CORE, 0);
        SetLimit(RLIMIT_NOFILE, rlim_t(limits.openFiles));
        SetLimit(RLIMIT_MEMLOCK, 0);
        ::execve(argv[0], argv.data(), envp);
        int e = errno;
        // Sends execve's errno through descriptor 3; 127 is the exit code of a failed exec.
        [[maybe_unused]] ssize_t w = ::write(3, &e, sizeof e);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(started[1]);
    // The write ends were closed just above, so each read later sees end of file once only the
    // child's copies remain and close; a failed fork also closes the read ends.
    if (pid < 0) {
        int e = errno;
        ::close(out[0]);
        ::close(err[0]);
        ::close(started[0]);
        return fail(ConverterOutcome::CannotRun,
                    std::string("cannot start the sandbox: ") + std::strerror(e));
    }
    int execErrno = 0;
    ssize_t got;
    // Blocks until exec closes the close-on-exec end (0 bytes) or the failed child writes its
    // errno (more than 0 bytes); EINTR retries.
    while ((got = ::read(started[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    // The exec failed and the child is already exiting with 127, so it is reaped before reporting.
    if (got > 0) {
        ::close(out[0]);
        ::close(err[0]);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return fail(ConverterOutcome::NoSandbox, "the sandbox " + command.sandbox +
                                                     " could not be started (" + std::strerror(execErrno) +
                                                     "), so the converter is not run");
    }
    ::setpgid(pid, pid);  // also here, so the group exists whichever side runs first
    // The group id goes to the caller, which can signal the whole sandbox through it.
    result.processGroup = pid;

    enum class Stop { None, Time, Cancel, Output } stop = Stop::None;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0 && stop == Stop::None) {
        if (cancel && cancel->load()) {
            stop = Stop::Cancel;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stop = Stop::Time;
            break;
        }
        // poll waits for at most 50 ms or the time left, so cancel and deadline are checked at
        // least that often: with 30 ms left it waits 30.
        int ready = ::poll(fds, 2, int(std::min<long long>(left.count(), kPollMilliseconds)));
        // A poll error other than EINTR ends the loop with no stop reason; the child is not
        // reaped, so it is killed below.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error closes that pipe; the loop ends once both are closed.
            if (n <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            if (p.fd == out[0]) {
                // room is what the cap still allows. A read past it keeps the part that fits and
                // stops the run as OutputCut: with outputBytes 100 and 90 held, a read of 30 keeps
                // 10.
                size_t room = limits.outputBytes - result.output.size();
                result.output.append(buffer, std::min(size_t(n), room));
                if (size_t(n) > room) stop = Stop::Output;
            } else if (result.messages.size() < limits.messageBytes) {
                result.messages.append(buffer,
                                       std::min(size_t(n), limits.messageBytes - result.messages.size()));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    // A converter that closed its output may still run: it gets the same time and cancel.
    int status = 0;
    bool ended = false;
    while (stop == Stop::None && open == 0) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        // WNOHANG returns 0 while the child runs; an error other than EINTR also ends the wait,
        // without marking the child as ended.
        if (w == pid || (w < 0 && errno != EINTR)) {
            ended = w == pid;
            break;
        }
        if (cancel && cancel->load())
            stop = Stop::Cancel;
        else if (std::chrono::steady_clock::now() >= deadline)
            stop = Stop::Time;
        else
            ::usleep(kPollMilliseconds * 1000);
    }
    // The whole group: the sandbox and, through it, everything inside.
    if (!ended) {
        ::killpg(pid, SIGKILL);
        // A blocking wait after SIGKILL reaps the sandbox and fills status.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::killpg(pid, SIGKILL);  // anything that stayed in the group after the sandbox ended
    // Trailing newlines, carriage returns and spaces are cut so the messages fit inside one line
    // of text.
    Trim(result.messages);

    switch (stop) {
        case Stop::Time:
            // Output of a timed-out or cancelled run is dropped; cut output is kept as far as the
            // cap.
            result.output.clear();
            // Whole seconds, rounded down: 2500 ms reads as 2 seconds.
            return fail(ConverterOutcome::TimedOut, command.program + " took longer than " +
                                                        std::to_string(limits.wallMilliseconds / 1000) +
                                                        " seconds and was stopped");
        case Stop::Cancel:
            result.output.clear();
            return fail(ConverterOutcome::Cancelled, "cancelled");
        case Stop::Output:
            result.outcome = ConverterOutcome::OutputCut;
            result.error =
                "the converter's output passed " + std::to_string(limits.outputBytes >> 10) + " KiB";
            return result;
        case Stop::None:
            break;
    }
    // Only a normal exit with status 0 counts as done; the output of every other ending is
    // cleared.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.outcome = ConverterOutcome::Done;
        return result;
    }
    result.output.clear();
    // bubblewrap reports its own failures (no user namespaces, a mount refused) as "bwrap: ...".
    if (WIFEXITED(status) && result.messages.rfind("bwrap:", 0) == 0)
        return fail(ConverterOutcome::NoSandbox,
                    "the sandbox could not be set up (" + result.messages + "), so the converter is not run");
    // bubblewrap ends with 128 + N when the converter died of signal N.
    const int died = WIFSIGNALED(status)         ? WTERMSIG(status)
                     : WEXITSTATUS(status) > 128 ? WEXITSTATUS(status) - 128
                                                 : 0;
    // The sandbox exiting with 139 reads as signal 11; an exit with 1 reads as exit status 1.
    std::string how = died ? "stopped by signal " + std::to_string(died)
                           : "exit status " + std::to_string(WEXITSTATUS(status));
    // SIGXCPU comes from the soft CPU limit and SIGXFSZ from the zero file-size limit set in the
    // child.
    if (died == SIGXCPU) how += ": it used more than its processor time";
    if (died == SIGXFSZ) how += ": it tried to write a file";
    if (died == SIGSEGV || died == SIGBUS || died == SIGABRT) how += ": it crashed on this document";
    return fail(ConverterOutcome::Failed, command.program + " could not read the document (" + how + ")" +
                                              (result.messages.empty() ? "" : ": " + result.messages));
}

int RemoveStaleConverterCopies(const std::string& folder) {
    const std::string dir = TemporaryFolder(folder);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as nothing removed.
    if (dirFd < 0) return 0;
    // fdopendir takes over dirFd, and closedir closes it at the end.
    DIR* listing = ::fdopendir(dirFd);
    if (!listing) {
        ::close(dirFd);
        return 0;
    }
    const size_t prefix = std::strlen(kConverterCopyPrefix);
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (dirent* e = ::readdir(listing)) {
        std::string_view name(e->d_name);
        // Only names longer than the prefix that begin with it are examined.
        if (name.size() <= prefix || name.substr(0, prefix) != kConverterCopyPrefix) continue;
        struct stat st;
        // Not following links, together with the regular-file and owner checks, keeps links,
        // folders and other users' files from being removed.
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        std::string_view rest = name.substr(prefix);
        size_t dash = rest.find('-');
        bool stale;
        // A name made of the prefix and "1234-Ab12Cd" has only digits before its first dash, so
        // the copy is stale once no process 1234 runs.
        if (dash != std::string_view::npos && dash > 0 &&
            rest.substr(0, dash).find_first_not_of("0123456789") == std::string_view::npos) {
            // A number too large for strtol gives LONG_MAX, which ProcessRuns rejects, so such a
            // copy counts as stale.
            stale = !ProcessRuns(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
        } else {
            // The older form names no process: stale once it is a minute old.
            stale = now - st.st_mtime > 60;
        }
        // Only copies whose unlink succeeds are counted.
        if (stale && ::unlinkat(dirFd, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

}  // namespace app
