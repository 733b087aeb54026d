// Runs an outside document converter (antiword) on bytes from a deleted file, which may be
// hostile, without giving it the user's rights. The converter runs:
// - by absolute path, with an empty environment (bubblewrap adds only PWD=/) and no
//   descriptors but its output pipes;
// - inside a bubblewrap sandbox: every namespace unshared (no network, no view of other
//   processes), no capabilities, no new privileges, a new session, an empty root holding
//   only read-only binds of the system's program folders (/usr, /lib*, /bin), the paths
//   the caller names (the converter's mapping files) and the document itself;
// - with resource limits: address space, processor time, no file writes (file size 0),
//   no core dump, few open files;
// - in a process group of its own, killed whole on a wall-clock timeout, on cancel or when
//   its output passes a cap.
// The document goes in as a private temporary copy (mode 0600, the process id in its
// name) that is removed afterwards; copies left by a process that died are removed by
// RemoveStaleConverterCopies. Where no sandbox can be set up the converter is not run.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr char kSandboxProgram[] = "/usr/bin/bwrap";
// Names of the temporary copies: this prefix, the process id, "-", six random characters.
inline constexpr char kConverterCopyPrefix[] = "undelete-preview-";

struct ConverterLimits {
    uint64_t addressSpaceBytes = uint64_t(512) << 20;
    uint32_t cpuSeconds = 10;
    int wallMilliseconds = 15000;
    uint32_t openFiles = 64;
    size_t outputBytes = size_t(4) << 20;  // standard output kept; more stops the converter
    size_t messageBytes = 4096;            // standard error kept
};

struct ConverterCommand {
    std::string program;                     // absolute path
    std::vector<std::string> arguments;      // kDocumentArgument stands for the document
    std::vector<std::string> readOnlyPaths;  // bound read-only at the same path, when they exist
    std::string sandbox = kSandboxProgram;   // the bubblewrap program
    std::string temporaryFolder;             // empty: $TMPDIR or /tmp
    ConverterLimits limits;
};

// The argument replaced by the document's path inside the sandbox.
inline constexpr char kDocumentArgument[] = "@DOCUMENT@";

enum class ConverterOutcome {
    Done,       // exit status 0; `output` holds what it wrote
    OutputCut,  // stopped because its output passed the cap; `output` holds the first part
    NoSandbox,  // no sandbox could be set up: the converter did not run
    CannotRun,  // the copy or the pipes could not be made, the program is not absolute
    TimedOut,   // killed after the wall-clock limit
    Cancelled,  // killed on request
    Failed,     // a non-zero exit status or a signal (the processor limit included)
};

struct ConverterResult {
    ConverterOutcome outcome = ConverterOutcome::CannotRun;
    std::string output;
    std::string messages;  // standard error, trimmed to the cap
    std::string error;     // why, in words, for every outcome but Done
    int processGroup = 0;  // the group that was run (for checks that it is gone)
};

// Runs `command` on `size` bytes of `document`. `cancel`, when given, is polled every 50 ms.
ConverterResult RunConfinedConverter(const ConverterCommand& command, const uint8_t* document, size_t size,
                                     const std::atomic<bool>* cancel = nullptr);

// Removes, from `folder` (empty: $TMPDIR or /tmp), temporary copies of this user whose
// process is no longer running, and copies in the older form without a process id.
// Returns how many were removed.
int RemoveStaleConverterCopies(const std::string& folder = {});

}  // namespace app
