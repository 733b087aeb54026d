/*
 * Builds one JSON value per line in line_ and writes it to out_ on EndLine. Each value method
 * first calls BeforeValue, which decides whether a comma is due. It uses one flag per open
 * container in hasValue_ and the afterKey_ flag set by Key. Callers must pair each Begin with its
 * End and put a Key before every value inside an object. EndLine resets the depth, so the next
 * line starts at the top level.
 */
#include "cli/json_line_writer.h"

#include <charconv>

namespace cli {

// After a Key the value follows the colon with no comma. Otherwise, inside a container, a comma
// comes before every value but the first. Flag i is for the container at depth i+1.
void JsonLineWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ > 0 && depth_ <= kMaxDepth) {
        if (hasValue_[depth_ - 1]) line_ += ',';
        hasValue_[depth_ - 1] = true;
    }
}

// The new container's flag is cleared so that its first member gets no comma. For {"a":1,"b":2}:
// "a" finds the flag false, sets it, and 1 skips the comma through afterKey_. "b" then finds the
// flag true and adds ",".
void JsonLineWriter::BeginObject() {
    BeforeValue();
    line_ += '{';
    if (depth_ < kMaxDepth) hasValue_[depth_] = false;
    ++depth_;
}

// An End writes no comma and clears no flag. The depth guard keeps an unmatched End from going
// below zero.
void JsonLineWriter::EndObject() {
    line_ += '}';
    if (depth_ > 0) --depth_;
}

void JsonLineWriter::BeginArray() {
    BeforeValue();
    line_ += '[';
    if (depth_ < kMaxDepth) hasValue_[depth_] = false;
    ++depth_;
}

void JsonLineWriter::EndArray() {
    line_ += ']';
    if (depth_ > 0) --depth_;
}

// The comma for this member goes before the key, so afterKey_ keeps the value that follows from
// adding a second one.
void JsonLineWriter::Key(std::string_view name) {
    BeforeValue();
    line_ += '"';
    Escaped(name);
    line_ += "\":";
    afterKey_ = true;
}

void JsonLineWriter::Escaped(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    for (char ch : utf8) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                line_ += "\\\"";
                break;
            case '\\':
                line_ += "\\\\";
                break;
            case '\b':
                line_ += "\\b";
                break;
            case '\f':
                line_ += "\\f";
                break;
            case '\n':
                line_ += "\\n";
                break;
            case '\r':
                line_ += "\\r";
                break;
            case '\t':
                line_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    line_ += "\\u00";
                    line_ += kHex[c >> 4];
                    line_ += kHex[c & 15];
                } else {
                    line_ += ch;
                }
        }
    }
}

void JsonLineWriter::String(std::string_view utf8) {
    BeforeValue();
    line_ += '"';
    Escaped(utf8);
    line_ += '"';
}

void JsonLineWriter::String(std::u16string_view text) {
    BeforeValue();
    line_ += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // For ASCII, only quote, backslash and control characters go through Escaped; all other
        // ASCII characters are copied directly.
        if (cp < 0x80) {
            char c = char(cp);
            if (cp >= 0x20 && c != '"' && c != '\\')
                line_ += c;
            else
                Escaped(std::string_view(&c, 1));
            continue;
        }
        // A high surrogate directly followed by a low one is combined. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which is written as four bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // This branch covers a high surrogate with no low one after it and a low surrogate on
            // its own. Each becomes U+FFFD, written as EF BF BD.
            cp = 0xFFFD;  // lone surrogate
        }
        // Two bytes carry the code point's 11 bits: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
        if (cp < 0x800) {
            line_ += char(0xC0 | (cp >> 6));
            line_ += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            line_ += char(0xE0 | (cp >> 12));
            line_ += char(0x80 | ((cp >> 6) & 0x3F));
            line_ += char(0x80 | (cp & 0x3F));
        } else {
            line_ += char(0xF0 | (cp >> 18));
            line_ += char(0x80 | ((cp >> 12) & 0x3F));
            line_ += char(0x80 | ((cp >> 6) & 0x3F));
            line_ += char(0x80 | (cp & 0x3F));
        }
    }
    line_ += '"';
}

void JsonLineWriter::Number(int64_t value) {
    BeforeValue();
    // 24 bytes fit the longest 64-bit value (20 digits plus a sign), so to_chars cannot run out of
    // room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    line_.append(buf, r.ptr);
}

void JsonLineWriter::Number(uint64_t value) {
    BeforeValue();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    line_.append(buf, r.ptr);
}

void JsonLineWriter::Bool(bool value) {
    BeforeValue();
    line_ += value ? "true" : "false";
}

void JsonLineWriter::Null() {
    BeforeValue();
    line_ += "null";
}

void JsonLineWriter::EndLine() {
    line_ += '\n';
    // The line is handed to stdio unflushed, so lines appear as the FILE's buffering allows.
    std::fwrite(line_.data(), 1, line_.size(), out_);
    line_.clear();
    depth_ = 0;
    afterKey_ = false;
}

}  // namespace cli
