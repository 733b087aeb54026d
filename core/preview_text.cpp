#include "core/preview_text.h"

#include "platform/codepage.h"

namespace app {
namespace {

// The length of the valid UTF-8 sequence at `p` (1..4) and its code point, or 0.
size_t Utf8Sequence(const uint8_t* p, const uint8_t* end, char32_t& cp) {
    const uint8_t b = p[0];
    size_t n;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (size_t(end - p) < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Appends code units, turning every line end into "\n"; false once the text is full or ended.
class TextBuilder {
public:
    explicit TextBuilder(size_t maxChars) : max_(maxChars) {}
    bool Add(char32_t cp) {
        if (cp == 0) return false;
        if (cp == U'\n' && lastWasCr_) {  // the LF of a CR LF pair: its break is made
            lastWasCr_ = false;
            return true;
        }
        lastWasCr_ = cp == U'\r';
        if (cp == U'\r') cp = U'\n';
        if (cp >= 0x10000) {
            if (text_.size() + 2 > max_) return false;
            cp -= 0x10000;
            text_.push_back(char16_t(0xD800 + (cp >> 10)));
            text_.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
            return true;
        }
        if (text_.size() + 1 > max_) return false;
        text_.push_back(char16_t(cp));
        return true;
    }
    std::u16string Take() { return std::move(text_); }

private:
    size_t max_;
    bool lastWasCr_ = false;
    std::u16string text_;
};

}  // namespace

TextEncoding DetectTextEncoding(const uint8_t* data, size_t length) {
    if (data && length >= 2) {
        if (data[0] == 0xFF && data[1] == 0xFE) return TextEncoding::Utf16Le;
        if (data[0] == 0xFE && data[1] == 0xFF) return TextEncoding::Utf16Be;
    }
    return TextEncoding::Utf8;
}

std::u16string DecodePreviewText(const uint8_t* data, size_t length, size_t maxChars) {
    TextBuilder out(maxChars);
    if (!data) return out.Take();
    const uint8_t* p = data;
    const uint8_t* end = data + length;
    const TextEncoding encoding = DetectTextEncoding(data, length);
    if (encoding != TextEncoding::Utf8) {
        const bool le = encoding == TextEncoding::Utf16Le;
        p += 2;
        while (end - p >= 2) {
            char16_t unit = le ? char16_t(p[0] | (p[1] << 8)) : char16_t((p[0] << 8) | p[1]);
            p += 2;
            char32_t cp = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 2) {
                const char16_t low = le ? char16_t(p[0] | (p[1] << 8)) : char16_t((p[0] << 8) | p[1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
                    p += 2;
                }
            }
            // A lone surrogate stands for itself: the text shows a replacement for it.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            if (!out.Add(cp)) break;
        }
        return out.Take();
    }
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    while (p < end) {
        char32_t cp = 0;
        size_t n = Utf8Sequence(p, end, cp);
        if (n == 0) {  // not UTF-8: the byte in Windows-1252
            cp = platform::AnsiToWide(*p);
            n = 1;
        }
        p += n;
        if (!out.Add(cp)) break;
    }
    return out.Take();
}

}  // namespace app
