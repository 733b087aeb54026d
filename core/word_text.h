// The plain text of a Word document held in memory, for the preview's text page.
// A .docx package is read directly: the main document part is taken from the zip archive
// and the text of its paragraphs is joined with one paragraph a line. A binary .doc is
// handed to antiword on a private temporary file (mkstemp, removed afterwards), whose
// output is read back with a size and time limit. Which reader applies is told by the
// bytes themselves (a zip archive or an OLE compound file), not by the name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

// A document part or converter output larger than this is refused (the preview reads at
// most 64 MiB of a file; its text is never larger than that).
inline constexpr uint64_t kWordTextMaxBytes = uint64_t(64) << 20;
// How long antiword may take before it is stopped.
inline constexpr int kAntiwordTimeoutMs = 20000;

enum class WordFormat { Unknown, Docx, Doc };

// By the first bytes: "PK\3\4" a zip package, D0 CF 11 E0 A1 B1 1A E1 an OLE compound file.
WordFormat WordFormatOf(const uint8_t* data, size_t size);

struct WordText {
    bool ok = false;
    std::string text;   // UTF-8, paragraphs separated by "\n"
    std::string error;  // why there is no text
};

// The paragraphs of a .docx package's main document (body, tables, text boxes), each on
// its own line; tabs and line breaks inside a paragraph kept.
WordText DocxText(const uint8_t* data, size_t size);

// The text antiword makes of a binary .doc (UTF-8, no line wrapping). `program` is the
// converter to run (found on PATH when it has no "/").
WordText DocText(const uint8_t* data, size_t size, const std::string& program = "antiword");

// DocxText or DocText by the bytes' format; an error for anything else.
WordText WordDocumentText(const uint8_t* data, size_t size);

}  // namespace app
