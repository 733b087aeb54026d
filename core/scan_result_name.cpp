/*
 * Builds and parses the names of scan result files and the titles of the "Previous Scan(...)"
 * rows. A file name is a key taken from the volume path, then a 19-character time stamp, then
 * kScanResultExtension, with no separators. PreviousScanFileName rebuilds a file name from a row
 * title and a time text.
 */
#include "core/scan_result_name.h"

#include <cstdio>

namespace app {
namespace {

constexpr std::string_view kRowPrefix = "Previous Scan(";
constexpr std::string_view kRowSuffix = ":)";
constexpr size_t kTimeTextLength = 19;  // 2015-03-03-14-05-09

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsTimeText(std::string_view t) {
    if (t.size() != kTimeTextLength) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        // The dashes sit at positions 4, 7, 10, 13 and 16, and every other character is a digit.
        bool dash = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (dash ? t[i] != '-' : !IsDigit(t[i])) return false;
    }
    return true;
}

}  // namespace

// A drive letter followed by ":" gives that letter alone. Otherwise the key is the last "/"
// component with trailing slashes removed, each disallowed byte becomes "_", and UTF-8
// continuation bytes are skipped so a multi-byte character gives one "_". For example, "/mnt/my
// disk/" gives "my_disk", and "/" gives "_".
std::string DriveKey(std::string_view volumePath) {
    if (volumePath.size() >= 2 && volumePath[1] == ':' &&
        ((volumePath[0] >= 'A' && volumePath[0] <= 'Z') || (volumePath[0] >= 'a' && volumePath[0] <= 'z')))
        return std::string(1, volumePath[0]);
    while (!volumePath.empty() && volumePath.back() == '/') volumePath.remove_suffix(1);
    size_t slash = volumePath.rfind('/');
    std::string_view last = slash == std::string_view::npos ? volumePath : volumePath.substr(slash + 1);
    if (last.empty()) return "_";
    std::string key;
    for (char c : last) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        key += IsKeyCharacter(c) ? c : '_';
    }
    return key;
}

std::string ScanResultFileName(std::string_view key, const std::tm& when) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return std::string(key) + stamp + kScanResultExtension;
}

std::optional<ScanResultName> ParseScanResultFileName(std::string_view fileName) {
    constexpr std::string_view ext = kScanResultExtension;
    // The length must be more than 19 plus the extension, so the key before the time is at least
    // one character.
    if (fileName.size() <= kTimeTextLength + ext.size() ||
        fileName.substr(fileName.size() - ext.size()) != ext)
        return std::nullopt;
    std::string_view stem = fileName.substr(0, fileName.size() - ext.size());
    std::string_view time = stem.substr(stem.size() - kTimeTextLength);
    if (!IsTimeText(time)) return std::nullopt;
    return ScanResultName{std::string(stem.substr(0, stem.size() - kTimeTextLength)), std::string(time)};
}

std::string PreviousScanRowTitle(std::string_view key) {
    return std::string(kRowPrefix) + std::string(key) + std::string(kRowSuffix);
}

std::optional<std::string> PreviousScanFileName(std::string_view title, std::string_view timeText) {
    // The title must have a non-empty key between the prefix and the suffix, and the time text
    // must have the stamp format.
    if (title.size() <= kRowPrefix.size() + kRowSuffix.size() ||
        title.substr(0, kRowPrefix.size()) != kRowPrefix ||
        title.substr(title.size() - kRowSuffix.size()) != kRowSuffix || !IsTimeText(timeText))
        return std::nullopt;
    std::string_view key =
        title.substr(kRowPrefix.size(), title.size() - kRowPrefix.size() - kRowSuffix.size());
    return std::string(key) + std::string(timeText) + kScanResultExtension;
}

}  // namespace app
