// Fuzz target: the .docx reader of the preview's text page (zip archive, relationships and
// document XML from a deleted file's bytes). The .doc path runs antiword in a child
// process and is not fuzzed here.
#include <cstddef>
#include <cstdint>

#include "core/word_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app::WordText text = app::DocxText(data, size);
    if (text.ok && text.text.size() > app::kWordTextMaxBytes) __builtin_trap();
    return 0;
}
