// The plain text of a Word document held in memory, for the preview's text page.
// A .docx package is read directly: the main document part is taken from the zip archive
// and the text of its paragraphs is joined with one paragraph a line. A binary .doc is
// handed to antiword, confined (see confined_converter.h). Which reader applies is told by
// the bytes themselves (a zip archive or an OLE compound file), not by the name.
//
// What decoding may cost is capped, not only the input: the package's directory, the size
// of each part read, the markup of the document part (which bounds the parser's nodes) and
// the text kept. A document over a cap is refused or its text cut, and the result says so.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/confined_converter.h"

namespace app {

// Text kept of a document (UTF-8 bytes); the rest is cut off and `cut` says so.
inline constexpr size_t kWordTextMaxBytes = size_t(4) << 20;
// The largest part (uncompressed) read from a .docx package.
inline constexpr uint64_t kDocxPartMaxBytes = uint64_t(16) << 20;
// The most markup items (tags and attributes) of a document part given to the parser:
// each becomes a node of about 64 bytes.
inline constexpr size_t kDocxMaxMarkup = 1000000;
// The most members of a .docx package (a real one holds a few dozen).
inline constexpr size_t kDocxMaxMembers = 10000;

inline constexpr char kAntiwordProgram[] = "/usr/bin/antiword";

enum class WordFormat { Unknown, Docx, Doc };

// By the first bytes: "PK\3\4" a zip package, D0 CF 11 E0 A1 B1 1A E1 an OLE compound file.
WordFormat WordFormatOf(const uint8_t* data, size_t size);

struct WordText {
    bool ok = false;
    std::string text;        // UTF-8, paragraphs separated by "\n"
    std::string error;       // why there is no text
    bool cut = false;        // the text was longer than kWordTextMaxBytes and ends there
    bool noSandbox = false;  // a .doc was not converted because no sandbox could be set up
};

// The paragraphs of a .docx package's main document (body, tables, text boxes), each on
// its own line; tabs and line breaks inside a paragraph kept. `cancel` is polled.
WordText DocxText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel = nullptr);

// How antiword is run: by absolute path, UTF-8 output without line wrapping, confined.
ConverterCommand AntiwordCommand();

// The text antiword makes of a binary .doc, run as `command` says.
WordText DocText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel = nullptr,
                 const ConverterCommand& command = AntiwordCommand());

// DocxText or DocText by the bytes' format; an error for anything else.
WordText WordDocumentText(const uint8_t* data, size_t size, const std::atomic<bool>* cancel = nullptr);

}  // namespace app
