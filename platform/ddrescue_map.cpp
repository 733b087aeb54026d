/*
 * Loads a ddrescue map file and parses it into the byte ranges not marked rescued. ReadDdrescueMap
 * checks the file's size, reads it whole and hands the text to ParseDdrescueMap. The parser strips
 * comments and requires one current-position line first. It then checks each block line for a
 * valid status, for no 64-bit overflow and for no overlap with the block before it, and passes
 * each block not marked rescued to AddRange.
 */
#include "platform/ddrescue_map.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// A map file is a few lines per bad area; anything far larger is not one.
constexpr std::streamoff kMaxMapBytes = 256 * 1024 * 1024;

// Accepts only decimal digits, or hex digits after 0x, with no sign or spaces; "0x" alone takes
// the decimal branch and fails on the x. Overflow is caught before the multiply: in base 16, any v
// above (UINT64_MAX - digit) / 16 is refused.
bool ParseNumber(const std::string& word, uint64_t& value) {
    if (word.empty()) return false;
    size_t i = 0;
    unsigned base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    uint64_t v = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        if (v > (UINT64_MAX - digit) / base) return false;
        v = v * base + digit;
    }
    value = v;
    return true;
}

}  // namespace

bool ParseDdrescueMap(const std::string& text, std::vector<ByteRange>& unreadable, std::string& error) {
    unreadable.clear();
    std::istringstream in(text);
    std::string line;
    size_t lineNumber = 0;
    bool sawPosition = false;
    bool sawBlock = false;
    uint64_t lastEnd = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Everything from '#' on is dropped, so a whole comment line and a trailing comment both
        // leave only the fields before it.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(lineNumber);
        if (!sawPosition) {
            // The current position: "POS STATUS [PASS]".
            uint64_t pos = 0;
            // The position line may have two or three fields; its status character is checked,
            // while the optional pass field is not parsed.
            if (words.size() < 2 || words.size() > 3 || !ParseNumber(words[0], pos) || words[1].size() != 1 ||
                !std::strchr("?*/-FGR+", words[1][0])) {
                error = where + " is not a ddrescue current-position line";
                return false;
            }
            sawPosition = true;
            continue;
        }
        uint64_t pos = 0, size = 0;
        if (words.size() != 3 || !ParseNumber(words[0], pos) || !ParseNumber(words[1], size) ||
            words[2].size() != 1 || !std::strchr("?*/-+", words[2][0])) {
            error = where + " is not a ddrescue \"pos size status\" line";
            return false;
        }
        // Blocks must come in ascending order without overlap: after a block from 0x0 to 0x200, a
        // next block at 0x100 is refused while one at 0x200 is accepted.
        if (size > UINT64_MAX - pos || (sawBlock && pos < lastEnd)) {
            error = where + " overlaps the area before it or leaves the 64-bit range";
            return false;
        }
        sawBlock = true;
        lastEnd = pos + size;
        if (words[2][0] != '+') AddRange(unreadable, {pos, pos + size});
    }
    // Text holding only a position line, or no data line at all, is refused here.
    if (!sawBlock) {
        error = "no \"pos size status\" lines: not a ddrescue map file";
        return false;
    }
    return true;
}

bool ReadDdrescueMap(const std::string& path, std::vector<ByteRange>& unreadable, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg returns -1 on failure, which the first test catches; only sizes up to the cap are
    // read.
    if (size < 0 || size > kMaxMapBytes) {
        error = "not a ddrescue map file (too large)";
        return false;
    }
    file.seekg(0);
    std::string text(size_t(size), '\0');
    file.read(text.data(), size);
    if (!file) {
        // When the stream fails without errno set, EIO supplies the message.
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    return ParseDdrescueMap(text, unreadable, error);
}

}  // namespace platform
