#include "platform/last_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {
thread_local DWORD t_lastError = 0;

struct Mapping {
    int err;
    DWORD code;
};
// errno to Windows code; the reverse lookup gives the text.
constexpr Mapping kMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND_CODE},
    {ENOTDIR, ERROR_PATH_NOT_FOUND_CODE},
    {EACCES, ERROR_ACCESS_DENIED_CODE},
    {EPERM, ERROR_ACCESS_DENIED_CODE},
    {EBADF, ERROR_INVALID_HANDLE_CODE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY_CODE},
    {EROFS, ERROR_WRITE_PROTECT_CODE},
    {EIO, ERROR_READ_FAULT_CODE},
    {EBUSY, ERROR_SHARING_VIOLATION_CODE},
    {ENODEV, ERROR_NOT_READY_CODE},
    {ENXIO, ERROR_NOT_READY_CODE},
    {EEXIST, ERROR_FILE_EXISTS_CODE},
    {EINVAL, ERROR_INVALID_PARAMETER_CODE},
    {ENOSPC, ERROR_DISK_FULL_CODE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE_CODE},
    {EISDIR, ERROR_DIRECTORY_CODE},
    {EFBIG, ERROR_FILE_TOO_LARGE_CODE},
    {EOVERFLOW, ERROR_BUFFER_OVERFLOW_CODE},
    {ECANCELED, ERROR_CANCELLED_CODE},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES_CODE},
    {ENOTSUP, ERROR_NOT_SUPPORTED_CODE},
};
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD ErrnoToWinError(int err) {
    for (const auto& m : kMap)
        if (m.err == err) return m.code;
    return err == 0 ? 0 : kErrnoCodeBit | DWORD(err);
}

void SetLastErrorFromErrno(int err) { t_lastError = ErrnoToWinError(err); }

std::string SystemErrorText(DWORD code) {
    int err = -1;
    if (code & kErrnoCodeBit) err = int(code & ~kErrnoCodeBit);
    for (const auto& m : kMap)
        if (m.code == code) {
            err = m.err;
            break;
        }
    switch (code) {
        case ERROR_HANDLE_EOF_CODE:
            return "Reached the end of the file (the image may be cut short).";
        case ERROR_BUFFER_OVERFLOW_CODE:
            return "The file name is too long or the data area passed is too small.";
        case ERROR_CLUSTERLOG_CORRUPT_CODE:
            return "The log file or run list is corrupt.";
        default:
            break;
    }
    if (err < 0) return "Unknown error " + std::to_string(code);
    char buf[256];
    const char* text = strerror_r(err, buf, sizeof buf);  // GNU form
    return text ? std::string(text) : "Unknown error " + std::to_string(code);
}

}  // namespace platform
