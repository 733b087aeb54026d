/*
 * Turns snapshot paths and names into forms that can be shown and written. Made-up folder
 * components are cut out of paths, each name becomes one safe component, and taken names get a
 * numbered form. FittedName builds on NumberedName and uses CutPoint so UTF-8 bytes are only cut
 * at a character's start. FirstFreeNumber finds a free number by probing the caller's `taken`
 * test.
 */
#include "core/result_paths.h"

#include "platform/wide_string.h"

namespace app {

std::u16string RemoveMadeUpFolders(std::u16string_view path) {
    std::u16string out;
    out.reserve(path.size());
    size_t pos = 0;
    while (pos < path.size()) {
        // A hit counts only at the path's start or right after "/"; anything else is the end of a
        // longer folder name and is searched past.
        size_t hit = path.find(kMadeUpFolderComponent, pos);
        // Skip hits that end a longer name ("MyERROR LOADING STRING/").
        while (hit != std::u16string_view::npos && hit > 0 && path[hit - 1] != u'/')
            hit = path.find(kMadeUpFolderComponent, hit + 1);
        if (hit == std::u16string_view::npos) {
            out.append(path.substr(pos));
            break;
        }
        out.append(path.substr(pos, hit - pos));
        // The component is skipped together with its "/", so "a/ERROR LOADING STRING/b" becomes
        // "a/b".
        pos = hit + kMadeUpFolderComponent.size();
    }
    return out;
}

std::u16string SafeComponent(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out) {
        if (c == u'/' || c < 0x20 || c == 0x7F) c = u'_';
    }
    // Prefixing "_" turns "", "." and ".." into ordinary names that cannot mean the current or the
    // parent folder.
    if (out.empty() || out == u"." || out == u"..") out.insert(out.begin(), u'_');
    return out;
}

std::u16string NumberedName(std::u16string_view name, int number) {
    std::u16string num = u" (";
    for (char c : std::to_string(number)) num += char16_t(c);
    num += u")";
    size_t dot = name.rfind(u'.');
    // Only an extension of exactly three characters is kept last: "report.doc" (dot at 6, size 10)
    // gives "report (2).doc", while "archive.tar.gz" (dot at 11, size 14) gives "archive.tar.gz
    // (2)".
    if (dot != std::u16string_view::npos && name.size() >= 4 && dot == name.size() - 4) {
        return std::u16string(name.substr(0, dot)) + num + std::u16string(name.substr(dot));
    }
    return std::u16string(name) + num;
}

namespace {

// Bytes of a UTF-8 text cut to at most `max`, never inside a character.
size_t CutPoint(const std::string& text, size_t max) {
    if (text.size() <= max) return text.size();
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character's first
    // byte.
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string FittedName(std::u16string_view name, int number, size_t maxBytes) {
    std::u16string whole = number ? NumberedName(name, number) : std::u16string(name);
    std::string full = platform::Utf8FromWide(whole);
    if (full.size() <= maxBytes) return full;
    size_t dot = name.rfind(u'.');
    std::string extension = dot != std::u16string_view::npos && dot > 0
                                ? platform::Utf8FromWide(std::u16string(name.substr(dot)))
                                : std::string();
    // An extension longer than 16 bytes is not kept aside, and the whole name is shortened as the
    // stem.
    if (extension.size() > 16) extension.clear();
    std::string stem = platform::Utf8FromWide(std::u16string(extension.empty() ? name : name.substr(0, dot)));
    // The stem loses exactly the bytes by which the full name is too long: a 260-byte name with a
    // 255-byte limit loses 5 bytes, or more if the cut falls inside a character.
    size_t over = full.size() - maxBytes;
    if (over >= stem.size()) {
        // Not even the extension and the number fit: keep what fits of the numbered name.
        return full.substr(0, CutPoint(full, maxBytes));
    }
    stem.resize(CutPoint(stem, stem.size() - over));
    std::u16string shortened = platform::WideFromUtf8(stem + extension);
    std::string fitted = platform::Utf8FromWide(number ? NumberedName(shortened, number) : shortened);
    // A last cut keeps the byte limit when the rebuilt, renumbered name still runs over it.
    if (fitted.size() > maxBytes) fitted.resize(CutPoint(fitted, maxBytes));
    return fitted;
}

int FirstFreeNumber(const std::function<int(int)>& taken) {
    int low = 0;  // taken (or the unnumbered name)
    int high = 1;
    // Numbers 1 to 4 are tried one by one before any doubling starts.
    for (; high <= 4; ++high) {
        int t = taken(high);
        if (t < 0) return -1;
        if (!t) return high;
        low = high;
    }
    for (;;) {
        // Stops before doubling would pass 2^30 and overflow `int`.
        if (high >= (1 << 30)) return -1;
        high *= 2;
        int t = taken(high);
        if (t < 0) return -1;
        if (!t) break;
        low = high;
    }
    // Keeps `low` taken and `high` free: with 1 to 10 taken, doubling finds 8 taken and 16 free,
    // and the search then narrows down to 11.
    while (high - low > 1) {
        int mid = low + (high - low) / 2;
        int t = taken(mid);
        if (t < 0) return -1;
        if (t)
            low = mid;
        else
            high = mid;
    }
    return high;
}

}  // namespace app
