// Word documents made by the tests themselves: a .docx package written with libzip, and a
// minimal Word 97 binary document (an OLE compound file holding the WordDocument stream
// with its file information block and a table stream with one piece of 8-bit text), which
// antiword reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace word_documents {

// A .docx whose body has one paragraph per entry of `paragraphs` (plain text, no markup).
std::vector<uint8_t> MakeDocx(const std::vector<std::string>& paragraphs);
// A .docx with `documentXml` as its main part (and the usual relationships).
std::vector<uint8_t> MakeDocxWithBody(const std::string& documentXml);

// A Word 97 .doc with the Windows-1252 paragraphs given.
std::vector<uint8_t> MakeDoc(const std::vector<std::string>& paragraphs);

}  // namespace word_documents
