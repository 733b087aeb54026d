// The confined converter: what a program run through it can see and do (no environment,
// no home, no network, no inherited descriptors, no file writes, limited processor time
// and memory), that it is stopped whole on timeout, cancel and too much output, that it is
// not run at all without a sandbox, and that stale temporary copies are removed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/confined_converter.h"

namespace fs = std::filesystem;

namespace {

class ConfinedConverter : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("undelete-confined-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    app::ConverterCommand Shell(const std::string& script) const {
        app::ConverterCommand c;
        c.program = "/bin/sh";
        c.arguments = {"-c", script, "sh", app::kDocumentArgument};
        c.temporaryFolder = dir.string();
        c.limits.wallMilliseconds = 20000;
        return c;
    }
    app::ConverterResult Run(const app::ConverterCommand& c, const std::string& document = "the document",
                             const std::atomic<bool>* cancel = nullptr) const {
        return app::RunConfinedConverter(c, reinterpret_cast<const uint8_t*>(document.data()),
                                         document.size(), cancel);
    }
    bool NoCopyLeft() const { return fs::is_empty(dir); }

    fs::path dir;
};

// A /proc file's text; empty when the process has gone meanwhile (reading then fails
// with ESRCH, which a stream would throw out of the test).
std::string ProcText(const fs::path& path) {
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

// True while a process of group `group` still runs (a zombie waiting for its parent to
// reap it runs no more).
bool LiveInGroup(int group) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ProcText(e.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != "Z" && state != "X") return true;
    }
    return false;
}

// Whether `present` stops holding within five seconds (looked at every 10 ms).
template <typename Present>
bool GoneSoon(Present present) {
    for (int i = 0; i < 500; ++i) {
        if (!present()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !present();
}

// True while any process's command line holds `marker`.
bool ProcessWith(const std::string& marker) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = ProcText(e.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(marker) != std::string::npos) return true;
    }
    return false;
}

TEST_F(ConfinedConverter, SeesOnlyTheDocumentAndTheSystemFoldersReadOnly) {
    int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec: must still not reach the sandbox
    ASSERT_GE(leaked, 3);
    const std::string fd = std::to_string(leaked);
    // A listener on this machine's loopback, reachable from outside the sandbox.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    struct Case {
        const char* what;
        std::string script;
        std::string output;
    } cases[] = {
        {"the document, read-only", "cat \"$1\"; printf x 2>&- >> \"$1\" || echo ' read-only'",
         "the document read-only\n"},
        {"no home, no /etc, no /tmp",
         "for p in /root /home /etc/passwd /tmp /var; do [ -e $p ] && echo $p; done; echo end", "end\n"},
        {"no network: the test's listener is out of reach",
         "/bin/bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
             "' 2>&- && echo reached || echo unreachable",
         "unreachable\n"},
        {"no inherited descriptor", "( : <&" + fd + " ) 2>&- && echo leaked || echo closed", "closed\n"},
    };
    for (const Case& c : cases) {
        app::ConverterResult r = Run(Shell(c.script));
        EXPECT_EQ(r.outcome, app::ConverterOutcome::Done) << c.what << ": " << r.error;
        EXPECT_EQ(r.output, c.output) << c.what;
    }
    // An empty environment: only the PWD=/ bubblewrap sets when it enters "/" (a shell
    // would add more itself: env runs alone).
    app::ConverterCommand env = Shell("");
    env.program = "/usr/bin/env";
    env.arguments.clear();
    app::ConverterResult environment = Run(env);
    EXPECT_EQ(environment.outcome, app::ConverterOutcome::Done) << environment.error;
    EXPECT_EQ(environment.output, "PWD=/\n");
    ::close(leaked);
    ::close(listener);
    EXPECT_TRUE(NoCopyLeft());
}

TEST_F(ConfinedConverter, LimitsEndTheConverterAndItsWholeGroup) {
    // A string of 128 MiB, built by doubling.
    static const char kGrow[] =
        "/usr/bin/mawk 'BEGIN { s = \"x\"; for (i = 0; i < 27; i++) s = s s; print length(s) }'";
    struct Case {
        const char* what;
        std::string script;
        app::ConverterLimits limits;
        const std::atomic<bool>* cancel;
        app::ConverterOutcome outcome;
        const char* says;
    };
    static const std::atomic<bool> cancelled{true};
    app::ConverterLimits quick;
    quick.wallMilliseconds = 300;
    app::ConverterLimits oneSecond;
    oneSecond.cpuSeconds = 1;
    app::ConverterLimits small;
    small.outputBytes = 1000;
    app::ConverterLimits memory;
    memory.addressSpaceBytes = uint64_t(64) << 20;
    const Case cases[] = {
        {"a file write",
         "printf data > /made-here; echo wrote",
         {},
         nullptr,
         app::ConverterOutcome::Failed,
         "write a file"},
        {"the wall clock", "sleep 987651 & sleep 987652", quick, nullptr, app::ConverterOutcome::TimedOut,
         "longer than"},
        {"a cancel", "sleep 987653", {}, &cancelled, app::ConverterOutcome::Cancelled, "cancelled"},
        {"the processor time", "while :; do :; done", oneSecond, nullptr, app::ConverterOutcome::Failed,
         "processor time"},
        {"too much output", "while :; do echo 0123456789; done", small, nullptr,
         app::ConverterOutcome::OutputCut, "output"},
        {"the address space", kGrow, memory, nullptr, app::ConverterOutcome::Failed, "could not read"},
        {"a nonzero exit",
         "echo why >&2; exit 3",
         {},
         nullptr,
         app::ConverterOutcome::Failed,
         "exit status 3): why"},
    };
    // The same 128 MiB string fits the default limit.
    app::ConverterResult fits = Run(Shell(kGrow));
    EXPECT_EQ(fits.outcome, app::ConverterOutcome::Done) << fits.error;
    EXPECT_EQ(fits.output, "134217728\n");
    for (const Case& c : cases) {
        app::ConverterCommand command = Shell(c.script);
        command.limits = c.limits;
        app::ConverterResult r = Run(command, "doc", c.cancel);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
        if (c.outcome == app::ConverterOutcome::OutputCut) {
            EXPECT_EQ(r.output.size(), 1000u);
        } else {
            EXPECT_TRUE(r.output.empty()) << c.what;
        }
        // Nothing of the group is left. The sandbox's own processes end when its first
        // process does, a moment after the converter has been reaped: they are given
        // a few seconds to go.
        ASSERT_GT(r.processGroup, 0) << c.what;
        EXPECT_TRUE(GoneSoon([&] { return LiveInGroup(r.processGroup); })) << c.what;
        EXPECT_TRUE(GoneSoon([] { return ProcessWith("sleep 98765"); })) << c.what;
    }
    EXPECT_TRUE(NoCopyLeft());
}

TEST_F(ConfinedConverter, WithoutASandboxNothingRuns) {
    const fs::path failing = dir / "bwrap";
    {
        std::ofstream script(failing);
        script << "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n";
    }
    fs::permissions(failing, fs::perms::owner_all);
    const fs::path marker = dir / "ran";
    struct Case {
        const char* what;
        std::string sandbox;
        std::string program;
        app::ConverterOutcome outcome;
    } cases[] = {
        {"no bubblewrap", "/nonexistent/bwrap", "/bin/sh", app::ConverterOutcome::NoSandbox},
        {"bubblewrap fails", failing.string(), "/bin/sh", app::ConverterOutcome::NoSandbox},
        {"a relative program", app::kSandboxProgram, "sh", app::ConverterOutcome::CannotRun},
        {"a missing program", app::kSandboxProgram, "/nonexistent/antiword",
         app::ConverterOutcome::CannotRun},
    };
    for (const Case& c : cases) {
        app::ConverterCommand command = Shell("touch " + marker.string());
        command.sandbox = c.sandbox;
        command.program = c.program;
        app::ConverterResult r = Run(command);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.error;
        EXPECT_TRUE(r.output.empty()) << c.what;
        EXPECT_FALSE(fs::exists(marker)) << c.what;
        if (c.outcome == app::ConverterOutcome::NoSandbox) {
            EXPECT_NE(r.error.find("sandbox"), std::string::npos) << r.error;
        } else {
            EXPECT_NE(r.error.find(c.program), std::string::npos) << r.error;
        }
    }
    fs::remove(failing);
    EXPECT_TRUE(NoCopyLeft());
}

TEST_F(ConfinedConverter, StaleCopiesOfEndedProcessesAreRemoved) {
    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string prefix = app::kConverterCopyPrefix;
    auto make = [&](const std::string& name, bool old) {
        std::ofstream(dir / name) << "copy";
        if (old) {
            timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
        }
    };
    make(prefix + std::to_string(ended) + "-a1b2c3", false);           // its process ended: removed
    make(prefix + "Xy12ab", true);                                     // older form, an hour old: removed
    make(prefix + std::to_string(::getpid()) + "-d4e5f6", true);       // this process: kept
    make(prefix + "Zq34cd", false);                                    // older form, new: kept
    make("other-file", true);                                          // not a copy: kept
    fs::create_symlink("/etc/hostname", dir / (prefix + "1-linked"));  // not a regular file: kept
    EXPECT_EQ(app::RemoveStaleConverterCopies(dir.string()), 2);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{prefix + std::to_string(::getpid()) + "-d4e5f6", prefix + "Zq34cd",
                                           "other-file", prefix + "1-linked"}));
}

}  // namespace
