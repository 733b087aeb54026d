/*
 * Builds the status-line sentences for volumes that cannot be opened or scanned, and offers the
 * udisks2 route for block devices. Explain strips the "@OFFSET+LENGTH" window with
 * PathWithoutWindow, asks ExplainVolumeFailure about the engine's last failure, and joins "Cannot
 * VERB PATH: REASON." with one sentence of advice. IsAccessDenied reads the same last engine
 * status. RequestReadAccess passes only mount points and block devices on to
 * OpenDeviceReadOnlyThroughUDisks, and its hint can then be handed to OpenFailureText.
 */
#include "app/volume_open_failure.h"

#include <sys/stat.h>

#include "core/engine_status.h"
#include "core/volume_failure.h"
#include "app/udisks_device_access.h"
#include "engine/status.h"
#include "platform/wide_string.h"

namespace {

// First letter up, one full stop at the end.
QString Sentence(QString text) {
    text = text.trimmed();
    // An empty or all-blank text stays empty, so indexing the first character is never reached for
    // it.
    if (text.isEmpty()) return text;
    text[0] = text[0].toUpper();
    // Example: "permission denied " becomes "Permission denied.", while "Done." keeps its single
    // stop.
    if (!text.endsWith(u'.')) text += u'.';
    return text;
}

QString Explain(const char* verb, const UndeleteApi* api, const std::u16string& enginePath,
                const QString& hint) {
    const std::string utf8 = platform::Utf8FromWide(enginePath.c_str());
    app::VolumeChoice choice;
    // The failure is explained for the file or device itself, not for the window inside it.
    choice.path = PathWithoutWindow(utf8);
    const app::VolumeFailure failure = app::ExplainVolumeFailure(api, choice);
    QString text =
        QStringLiteral("Cannot %1 %2: %3")
            .arg(QLatin1String(verb), QString::fromStdString(utf8), QString::fromStdString(failure.reason));
    text = Sentence(text);
    // A caller's hint, such as the udisks2 message, replaces the engine's hint, and whole-disk
    // advice replaces both.
    QString advice = hint.isEmpty() ? QString::fromStdString(failure.hint) : hint;
    if (!failure.wholeDiskTable.empty())
        advice = QStringLiteral(
                     "it is a whole disk with an %1 partition table; add it with \"Add disk image…\" "
                     "to list its volumes")
                     .arg(QString::fromStdString(failure.wholeDiskTable));
    if (!advice.isEmpty()) text += u' ' + Sentence(advice);
    return text;
}

}  // namespace

std::string PathWithoutWindow(const std::string& enginePath) {
    const size_t at = enginePath.rfind('@');
    // With no '@', or '@' as the last character, the path is returned unchanged.
    if (at == std::string::npos || at + 1 >= enginePath.size()) return enginePath;
    bool plus = false;
    for (size_t i = at + 1; i < enginePath.size(); ++i) {
        const char c = enginePath[i];
        // At most one '+' is allowed, and not directly after '@'; everything else must be digits.
        // So "disk.img@4096" and "disk.img@4096+" give "disk.img", while "x@+5" and "a@b" stay as
        // they are.
        if (c == '+' && !plus && i > at + 1)
            plus = true;
        else if (c < '0' || c > '9')
            return enginePath;
    }
    return enginePath.substr(0, at);
}

bool IsAccessDenied(const UndeleteApi* api) {
    const app::EngineStatusReport status = app::LastEngineStatus(api);
    // Both the engine status and the system code must match, so other open failures are not
    // treated as a permission problem.
    return status.code == STATUS_OPEN_FAILED && status.systemCode == ERROR_ACCESS_DENIED_CODE;
}

bool RequestReadAccess(const std::u16string& enginePath, QString& hint) {
    const std::string utf8 = platform::Utf8FromWide(enginePath.c_str());
    const std::string path = PathWithoutWindow(utf8);
    struct stat st {};
    // Image files are the user's own business; udisks2 only opens block devices.
    const bool device =
        !path.empty() && (path.back() == '/' || (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)));
    if (!device) return false;
    // The full path, window included, is passed on; DeviceOf drops the window itself.
    const UDisksOpenResult result = OpenDeviceReadOnlyThroughUDisks(QString::fromStdString(utf8));
    if (!result.ok) hint = result.message;
    return result.ok;
}

QString OpenFailureText(const UndeleteApi* api, const std::u16string& enginePath, const QString& hint) {
    return Explain("open", api, enginePath, hint);
}

QString ScanFailureText(const UndeleteApi* api, const std::u16string& enginePath) {
    return Explain("scan", api, enginePath, {});
}
