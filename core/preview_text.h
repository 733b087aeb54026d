// The text page's reading of a file's bytes, as a Linux desktop reads text: UTF-8 (a
// leading byte-order mark dropped), UTF-16 when the file starts with its byte-order mark,
// and Windows-1252 for each byte that is not part of a valid UTF-8 sequence (older
// Windows files). Line ends become "\n": a line feed, a carriage return and the pair all
// end a line. The text ends at the first zero character, as a C string would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace app {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// The encoding the bytes announce (a UTF-16 byte-order mark) or UTF-8.
TextEncoding DetectTextEncoding(const uint8_t* data, size_t length);

// At most `maxChars` UTF-16 code units of the decoded text (a surrogate pair is never cut).
std::u16string DecodePreviewText(const uint8_t* data, size_t length, size_t maxChars = SIZE_MAX);

}  // namespace app
