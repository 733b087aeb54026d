// What the preview shows of a file, without the widgets: its kind by extension, the size
// text, the hexadecimal dump lines and the plain text of its bytes, within the caps that
// keep the text page quick (characters and lines shown).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/snapshot/records.h"

namespace app {

enum PreviewKind : int32_t {
    PREVIEW_OTHER = 0,
    PREVIEW_IMAGE = 1,
    PREVIEW_TEXT = 2,
    PREVIEW_WORD = 3,
};

// Bytes the hex dump shows at most.
inline constexpr size_t kHexDumpBytes = 4096;
// The largest file the preview reads into memory.
inline constexpr uint64_t kPreviewMaxBytes = uint64_t(64) << 20;

// The text page shows at most this many characters and lines; the rest is cut off and
// the page says so.
inline constexpr size_t kPreviewTextMaxChars = size_t(1) << 20;
inline constexpr size_t kPreviewTextMaxLines = 20000;

inline constexpr char kHexDumpHeader[] =
    "   offset          0    1    2    3    4    5    6    7    8    9    A    B    C    D    E    F";

// By the text after the last "." (the whole name without one), letter case as it stands:
// png/PNG, jpg/JPG, bmp/BMP, tif/TIF are images; txt/TXT text; doc/DOC, docx/DOCX Word.
PreviewKind PreviewKindOf(std::u16string_view name);

// The header, one line per full group of 16 bytes, then the closing line with the 0 to 15
// bytes left; of the first 4096 bytes at most.
std::vector<std::string> HexDumpLines(const uint8_t* data, size_t length);

// The size the preview reports: the sum of the stream sizes (held at the largest value
// instead of wrapping), 0 for an encrypted file.
uint64_t PreviewSize(const SNAPSHOT_ENTRY* entry);
// "%.2fKB" of bytes / 1024.
std::string PreviewSizeText(uint64_t bytes);

// The bytes as Windows-1252 text, up to the first zero byte.
std::u16string TextOfBytes(const uint8_t* data, size_t length);

// Text cut to the caps of the text page.
struct ShownText {
    std::u16string text;
    bool charsCut = false;  // longer than kPreviewTextMaxChars
    bool linesCut = false;  // more than kPreviewTextMaxLines lines
};
// Cuts `text` after `maxLines` lines (the line breaks counted are "\n", "\r\n" and a
// lone "\r") and `maxChars` characters, never inside a surrogate pair.
ShownText CapShownText(std::u16string text, size_t maxChars = kPreviewTextMaxChars,
                       size_t maxLines = kPreviewTextMaxLines);
// TextOfBytes within the caps; only the bytes that can be shown are decoded.
ShownText ShownTextOfBytes(const uint8_t* data, size_t length);
// The note the page shows above cut text ("" when nothing was cut).
std::string CapNote(const ShownText& shown);

}  // namespace app
