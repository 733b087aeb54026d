/*
 * Builds small word-processing documents in memory for tests. MakeDocx wraps each paragraph in a
 * WordprocessingML body and passes it to MakeDocxWithBody. That function uses libzip and a
 * temporary file to zip the body with a content-types part and a package relationship, returning
 * the archive's bytes, or an empty vector when the archive cannot be opened. MakeDoc lays out a
 * compound file by hand: a header, one allocation sector and one directory sector, then
 * WordDocument and 1Table streams of 4096 bytes each. Those streams hold a file information block,
 * the text, a piece table and a style sheet. Put16 and Put32 write little-endian values into
 * buffers that must already be large enough.
 */
#include "support/word_documents.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace word_documents {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Escapes only the three characters that matter in element content. Quotes are kept, since
// MakeDocx places the text only between tags.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> MakeDocxWithBody(const std::string& documentXml) {
    static const char kTypes[] =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)";
    static const char kRels[] =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)";
    // The process id keeps concurrent test processes apart. Calls within one process reuse the
    // name, and ZIP_TRUNCATE overwrites it.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("undelete-docx-" + std::to_string(::getpid()) + ".docx");
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return {};
    auto add = [&](const char* name, const std::string& text) {
        // The source copies nothing: the texts outlive zip_close below.
        zip_source_t* s = zip_source_buffer(z, text.data(), text.size(), 0);
        // When adding fails, the source still belongs to the caller and is freed here; on success
        // the archive owns it.
        if (s && zip_file_add(z, name, s, ZIP_FL_OVERWRITE) < 0) zip_source_free(s);
    };
    std::string types = kTypes, rels = kRels;
    add("[Content_Types].xml", types);
    add("_rels/.rels", rels);
    add("word/document.xml", documentXml);
    // The archive is written to the file only at zip_close, so the bytes are read back after it
    // and then the file is removed.
    zip_close(z);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

std::vector<uint8_t> MakeDocx(const std::vector<std::string>& paragraphs) {
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    // Each string becomes one paragraph with one run and one text element; xml:space keeps leading
    // and trailing blanks.
    for (const std::string& p : paragraphs)
        xml += R"(<w:p><w:r><w:t xml:space="preserve">)" + Escape(p) + "</w:t></w:r></w:p>";
    xml += "<w:sectPr/></w:body></w:document>";
    return MakeDocxWithBody(xml);
}

std::vector<uint8_t> MakeDoc(const std::vector<std::string>& paragraphs) {
    constexpr size_t kSector = 512, kStream = 4096, kTextAt = 0x800;
    std::string text;
    for (const std::string& p : paragraphs) text += p + '\r';  // a paragraph mark ends each
    // The text is cut to the 4096 - 0x800 = 2048 bytes left in the stream after fcMin.
    text.resize(std::min(text.size(), kStream - kTextAt));

    // WordDocument: the file information block of Word 97 and the text.
    std::vector<uint8_t> word(kStream, 0);
    Put16(word, 0x00, 0xA5EC);                           // wIdent
    Put16(word, 0x02, 0x00C1);                           // nFib: Word 97
    Put16(word, 0x06, 0x0409);                           // lid
    Put16(word, 0x0A, 0x0200);                           // fWhichTblStm: the table stream is "1Table"
    Put16(word, 0x0C, 0x00BF);                           // nFibBack
    Put32(word, 0x18, kTextAt);                          // fcMin
    Put32(word, 0x1C, uint32_t(kTextAt + text.size()));  // fcMac
    Put16(word, 0x20, 14);                               // csw
    Put16(word, 0x3E, 22);                               // clw
    Put32(word, 0x40, kStream);                          // cbMac
    Put32(word, 0x4C, uint32_t(text.size()));            // ccpText
    Put16(word, 0x98, 93);                               // cbRgFcLcb
    std::memcpy(word.data() + kTextAt, text.data(), text.size());

    // 1Table: the piece table, one piece of 8-bit text ("compressed": bit 30 of its fc, the
    // byte offset doubled).
    std::vector<uint8_t> table(kStream, 0);
    // The clx holds just a piece table: marker 0x02, then its length 16. That length covers two
    // character positions of 4 bytes each and one 8-byte piece descriptor. The positions are 0 and
    // text.size(), then the descriptor follows. With the marker and length, that is 1 + 4 + 16 =
    // 21 bytes, the lcbClx below.
    table[0] = 0x02;  // Pcdt
    Put32(table, 1, 4 + 4 + 8);
    Put32(table, 5, 0);
    Put32(table, 9, uint32_t(text.size()));
    Put16(table, 13, 0);
    Put32(table, 15, 0x40000000u | uint32_t(kTextAt * 2));
    Put16(table, 19, 0);
    Put32(word, 0x1A2, 0);   // fcClx
    Put32(word, 0x1A6, 21);  // lcbClx
    // A style sheet with one empty style slot (antiword reads its header unconditionally).
    constexpr size_t kStsh = 0x100;
    // lcbStshf is 22: the 2-byte header length, the 18-byte header it gives, and the 2-byte empty
    // slot at kStsh + 20.
    Put16(table, kStsh, 18);         // cbStshi
    Put16(table, kStsh + 2, 1);      // cstd
    Put16(table, kStsh + 4, 10);     // cbSTDBaseInFile
    Put16(table, kStsh + 8, 0x5B);   // stiMaxWhenSaved
    Put16(table, kStsh + 10, 0x0F);  // istdMaxFixedWhenSaved
    Put16(table, kStsh + 20, 0);     // the slot: cbStd 0
    Put32(word, 0xA2, kStsh);        // fcStshf
    Put32(word, 0xA6, 22);           // lcbStshf

    // The compound file: header, one allocation sector, one directory sector, then the two
    // streams of eight sectors each (no mini stream: both are 4096 bytes).
    constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    std::vector<uint8_t> out(kSector * 3, 0);
    static const uint8_t kSig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), kSig, sizeof kSig);
    Put16(out, 0x18, 0x3E);
    Put16(out, 0x1A, 3);
    Put16(out, 0x1C, 0xFFFE);
    Put16(out, 0x1E, 9);
    Put16(out, 0x20, 6);
    Put32(out, 0x2C, 1);     // allocation sectors
    Put32(out, 0x30, 1);     // first directory sector
    Put32(out, 0x38, 4096);  // mini stream cutoff
    Put32(out, 0x3C, kEnd);  // no mini allocation table
    Put32(out, 0x44, kEnd);  // no further allocation index
    for (int i = 0; i < 109; ++i) Put32(out, 0x4C + 4 * i, i == 0 ? 0 : kFree);
    size_t fat = kSector;
    for (int i = 0; i < 128; ++i) Put32(out, fat + 4 * i, kFree);
    // Sector 0 is marked as an allocation sector, and the chain of directory sector 1 ends at
    // once. Sectors 2 to 9 and 10 to 17 each link to the next, ending at 9 and 17.
    Put32(out, fat + 0, kFatSect);
    Put32(out, fat + 4, kEnd);
    for (uint32_t s = 2; s < 18; ++s) Put32(out, fat + 4 * s, (s == 9 || s == 17) ? kEnd : s + 1);
    // Writes the 128-byte directory entry i in sector 1. It holds the UTF-16 name and its length
    // in bytes with the terminator: (6 + 1) * 2 = 14 for 1Table, or 0 for no name. Then come the
    // type, colour, siblings, child, start sector and size.
    auto entry = [&](int i, const char16_t* name, uint8_t type, uint32_t left, uint32_t right, uint32_t child,
                     uint32_t start, uint32_t size) {
        size_t at = 2 * kSector + 128 * size_t(i);
        size_t n = 0;
        for (; name[n]; ++n) Put16(out, at + 2 * n, name[n]);
        Put16(out, at + 64, uint16_t(n ? 2 * (n + 1) : 0));
        out[at + 66] = type;
        out[at + 67] = 1;  // black
        Put32(out, at + 68, left);
        Put32(out, at + 72, right);
        Put32(out, at + 76, child);
        Put32(out, at + 116, start);
        Put32(out, at + 120, size);
    };
    // The root's child is WordDocument, which has 1Table as its left sibling. Entry 3 is an empty
    // slot that fills the sector's fourth 128 bytes.
    entry(0, u"Root Entry", 5, kNone, kNone, 1, kEnd, 0);
    entry(1, u"WordDocument", 2, 2, kNone, kNone, 2, kStream);
    entry(2, u"1Table", 2, kNone, kNone, kNone, 10, kStream);
    entry(3, u"", 0, kNone, kNone, kNone, 0, 0);
    // The streams are appended in the order the chains give: WordDocument from sector 2, then
    // 1Table from sector 10, matching the start sectors of entries 1 and 2.
    out.insert(out.end(), word.begin(), word.end());
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

}  // namespace word_documents
