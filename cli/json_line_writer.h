// A streaming writer of JSON lines: values go straight into one reused line buffer and
// each finished line is written out, so listing many files builds no document per file.
// Strings are written as UTF-8 with quotes, backslashes and control characters escaped.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

class JsonLineWriter {
public:
    explicit JsonLineWriter(FILE* out) : out_(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the open object.
    void Key(std::string_view name);

    void String(std::u16string_view text);  // UTF-16; a lone surrogate becomes U+FFFD
    void String(std::string_view utf8);     // already UTF-8
    void Number(int64_t value);
    void Number(uint64_t value);
    void Bool(bool value);
    void Null();

    // Ends the line and writes it out; the buffer is reused for the next one.
    void EndLine();

    // The line built so far (for tests).
    const std::string& Line() const { return line_; }

private:
    void BeforeValue();
    void Escaped(std::string_view utf8);

    FILE* out_;
    std::string line_;
    // One flag per open object or array: a value has been written in it (a comma is due).
    static constexpr int kMaxDepth = 16;
    bool hasValue_[kMaxDepth] = {};
    int depth_ = 0;
    bool afterKey_ = false;
};

}  // namespace cli
