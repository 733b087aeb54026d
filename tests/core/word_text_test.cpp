// The text of Word documents for the preview: .docx packages read directly, .doc through
// antiword on a temporary file that is removed afterwards, and damaged input refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/word_text.h"
#include "support/word_documents.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> PreviewTemporaries() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind("undelete-preview-", 0) == 0) out.insert(e.path().string());
    return out;
}

}  // namespace

TEST(WordText, DocxParagraphsEachOnTheirOwnLine) {
    auto bytes = word_documents::MakeDocx({"Dear reader,", "the second paragraph & more.", "", "Yours"});
    ASSERT_EQ(app::WordFormatOf(bytes.data(), bytes.size()), app::WordFormat::Docx);
    app::WordText t = app::WordDocumentText(bytes.data(), bytes.size());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.text, "Dear reader,\nthe second paragraph & more.\n\nYours");
}

TEST(WordText, DocxRunsTabsBreaksTablesAndSpacesInsideAParagraph) {
    std::string xml =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        R"(<w:p><w:r><w:t>one</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t>two</w:t><w:tab/>)"
        R"(<w:t>three</w:t><w:br/><w:t>four</w:t></w:r><w:r><w:delText>gone</w:delText></w:r></w:p>)"
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p><w:r><w:t>last</w:t></w:r></w:p></w:body></w:document>)";
    auto bytes = word_documents::MakeDocxWithBody(xml);
    app::WordText t = app::DocxText(bytes.data(), bytes.size());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.text, "one two\tthree\nfour\ncell\nlast");
}

TEST(WordText, DocParagraphsThroughAntiwordAndTheTemporaryFileIsGone) {
    auto before = PreviewTemporaries();
    auto bytes = word_documents::MakeDoc({"First paragraph of the letter.", "Second paragraph, a little longer."});
    ASSERT_EQ(app::WordFormatOf(bytes.data(), bytes.size()), app::WordFormat::Doc);
    app::WordText t = app::WordDocumentText(bytes.data(), bytes.size());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.text, "First paragraph of the letter.\nSecond paragraph, a little longer.");
    EXPECT_EQ(PreviewTemporaries(), before);
}

TEST(WordText, DamagedOrForeignInputIsRefusedWithAReason) {
    auto docx = word_documents::MakeDocx({"text"});
    auto doc = word_documents::MakeDoc({"text"});
    std::vector<uint8_t> cutDocx(docx.begin(), docx.begin() + docx.size() / 2);
    std::vector<uint8_t> cutDoc(doc.begin(), doc.begin() + 600);
    auto badXml = word_documents::MakeDocxWithBody("<w:document><w:body><w:p>");
    const std::vector<uint8_t> plain = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"a cut .docx", cutDocx}, {"a cut .doc", cutDoc}, {"broken XML", badXml}, {"plain text", plain}};
    auto before = PreviewTemporaries();
    for (const Case& c : cases) {
        app::WordText t = app::WordDocumentText(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(t.ok) << c.what;
        EXPECT_FALSE(t.error.empty()) << c.what;
        EXPECT_TRUE(t.text.empty()) << c.what;
    }
    EXPECT_EQ(PreviewTemporaries(), before);
    app::WordText missing = app::DocText(doc.data(), doc.size(), "/nonexistent/antiword");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("/nonexistent/antiword"), std::string::npos) << missing.error;
}
