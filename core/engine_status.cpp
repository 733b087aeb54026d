/*
 * Reads the engine's last status and last system error through its table and returns both as
 * UTF-8, joined into one line.
 */
#include "core/engine_status.h"

#include "platform/wide_string.h"

namespace app {

EngineStatusReport LastEngineStatus(const UndeleteApi* api) {
    EngineStatusReport r;
    // Without a table the report stays zeroed, with empty texts.
    if (!api) return r;
    const WCHAR* text = nullptr;
    const WCHAR* sysText = nullptr;
    // A null text pointer from either call leaves that text empty.
    api->GetLastStatus(&r.code, &text);
    api->GetLastSystemError(&r.systemCode, &sysText);
    if (text) r.text = platform::Utf8FromWide(text);
    if (sysText) r.systemText = platform::Utf8FromWide(sysText);
    // System texts may end with a line break; keep reports on one line.
    while (!r.systemText.empty() && (r.systemText.back() == '\n' || r.systemText.back() == '\r'))
        r.systemText.pop_back();
    return r;
}

std::string LastEngineStatusText(const UndeleteApi* api) {
    EngineStatusReport r = LastEngineStatus(api);
    return r.systemText.empty() ? r.text : r.text + ": " + r.systemText;
}

}  // namespace app
