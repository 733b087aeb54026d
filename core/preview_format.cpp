/*
 * Turns a file's name and bytes into what the preview page shows: a kind from the extension, a
 * size sum and its KB text, fixed-width hex dump lines, and text capped by characters and lines.
 * ShownTextOfBytes decodes through DecodePreviewText and cuts the result with CapShownText, whose
 * flags CapNote turns into the page's note.
 */
#include "core/preview_format.h"
#include "core/preview_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"

namespace app {

PreviewKind PreviewKindOf(std::u16string_view name) {
    size_t dot = name.rfind(u'.');
    std::u16string_view ext = dot == std::u16string_view::npos ? name : name.substr(dot + 1);
    // Each spelling is matched exactly, so "Png" or "jpeg" falls through to PREVIEW_OTHER. A name
    // without a dot is compared whole, so a file named "txt" counts as text.
    for (std::u16string_view e : {u"png", u"PNG", u"jpg", u"JPG", u"bmp", u"BMP", u"tif", u"TIF"})
        if (ext == e) return PREVIEW_IMAGE;
    if (ext == u"txt" || ext == u"TXT") return PREVIEW_TEXT;
    for (std::u16string_view e : {u"doc", u"DOC", u"docx", u"DOCX"})
        if (ext == e) return PREVIEW_WORD;
    return PREVIEW_OTHER;
}

std::vector<std::string> HexDumpLines(const uint8_t* data, size_t length) {
    std::vector<std::string> lines{kHexDumpHeader};
    if (!data) return lines;
    size_t n = std::min(length, kHexDumpBytes);
    char buf[128];
    size_t o = 0;
    // With 20 bytes there is one full line at 00000000, then the closing line at 00000010 with the
    // four bytes left. With 32 bytes there are two full lines and a closing line that holds only
    // its offset.
    for (; o + 16 <= n; o += 16) {
        std::string line;
        std::snprintf(buf, sizeof buf, "%08X      ", unsigned(o));
        line = buf;
        for (size_t i = 0; i < 16; ++i) {
            std::snprintf(buf, sizeof buf, "%02X  ", data[o + i]);
            line += buf;
        }
        lines.push_back(std::move(line));
    }
    std::snprintf(buf, sizeof buf, "%08X    ", unsigned(o));
    std::string last = buf;
    for (; o < n; ++o) {
        std::snprintf(buf, sizeof buf, "  %02X", data[o]);
        last += buf;
    }
    lines.push_back(std::move(last));
    return lines;
}

uint64_t PreviewSize(const SNAPSHOT_ENTRY* entry) {
    if (!entry || (entry->attributes & FILE_ATTR_ENCRYPTED)) return 0;
    uint64_t total = 0;
    for (const ENTRY_STREAM* s = entry->streams; s; s = s->next) {
        // A negative stream size counts as 0 instead of being cast to a huge unsigned value.
        const uint64_t size = s->size > 0 ? uint64_t(s->size) : 0;
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

std::string PreviewSizeText(uint64_t bytes) {
    char buf[64];
    // For example, 1536 bytes give "1.50KB".
    std::snprintf(buf, sizeof buf, "%.2fKB", double(bytes) / 1024.0);
    return buf;
}

std::u16string TextOfBytes(const uint8_t* data, size_t length) {
    std::u16string text;
    if (!data) return text;
    const uint8_t* end = std::find(data, data + length, uint8_t(0));
    text.reserve(size_t(end - data));
    for (const uint8_t* p = data; p < end; ++p) text.push_back(platform::AnsiToWide(*p));
    return text;
}

ShownText CapShownText(std::u16string text, size_t maxChars, size_t maxLines) {
    ShownText shown;
    size_t lines = 1, end = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'\n' && c != u'\r') continue;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        // The break that ends line maxLines stays in the text; for a CR LF pair, i was already
        // stepped past the LF, so both units stay. The cut is reported only when something follows
        // it: with maxLines 2, "a\nb\nc" keeps "a\nb\n" and sets linesCut.
        if (++lines > maxLines) {
            end = i + 1;
            shown.linesCut = end < text.size();
            break;
        }
    }
    if (end > maxChars) {
        end = maxChars;
        shown.charsCut = true;
        // A character cut wins: linesCut is cleared, so CapNote reports the character cap.
        shown.linesCut = false;
        // A high surrogate left last would lose its low half, so it is dropped too: maxChars 3 on
        // "ab" plus a surrogate pair keeps only "ab".
        if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    }
    text.resize(end);
    shown.text = std::move(text);
    return shown;
}

ShownText ShownTextOfBytes(const uint8_t* data, size_t length) {
    // Read as a Linux desktop reads text (preview_text.h); decoding stops one character
    // past the cap, so a long file is never decoded whole.
    ShownText shown = CapShownText(DecodePreviewText(data, length, kPreviewTextMaxChars + 1));
    return shown;
}

std::string CapNote(const ShownText& shown) {
    if (shown.charsCut)
        return "Only the first " + std::to_string(kPreviewTextMaxChars) + " characters are shown.";
    if (shown.linesCut) return "Only the first " + std::to_string(kPreviewTextMaxLines) + " lines are shown.";
    return {};
}

}  // namespace app
