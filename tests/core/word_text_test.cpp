// The text of Word documents for the preview: .docx packages read directly, .doc through
// antiword on a temporary file that is removed afterwards, and damaged input refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/word_text.h"
#include "support/word_documents.h"

namespace fs = std::filesystem;

namespace {

// rfind with position 0 is a starts-with test, so this collects every temp-directory entry whose
// name begins with the preview prefix; tests compare the set before and after a read to prove the
// temporary file was removed.
std::set<std::string> PreviewTemporaries() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind("undelete-preview-", 0) == 0) out.insert(e.path().string());
    return out;
}

}  // namespace

TEST(WordText, DocxParagraphsEachOnTheirOwnLine) {
    // The empty third paragraph must still give its own empty line, hence two newlines in a row;
    // no newline follows the last paragraph.
    auto bytes = word_documents::MakeDocx({"Dear reader,", "the second paragraph & more.", "", "Yours"});
    ASSERT_EQ(app::WordFormatOf(bytes.data(), bytes.size()), app::WordFormat::Docx);
    app::WordText t = app::WordDocumentText(bytes.data(), bytes.size());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.text, "Dear reader,\nthe second paragraph & more.\n\nYours");
}

// Runs inside one paragraph join with no separator, the preserved single-space run gives the only
// space, w:tab gives a tab, w:br a newline, deleted text is dropped, and the paragraph inside a
// table cell gets its own line.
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
    auto bytes =
        word_documents::MakeDoc({"First paragraph of the letter.", "Second paragraph, a little longer."});
    // WordFormatOf must recognise the generated bytes as the older format before the text is read,
    // so a failure there points at detection rather than at antiword.
    ASSERT_EQ(app::WordFormatOf(bytes.data(), bytes.size()), app::WordFormat::Doc);
    app::WordText t = app::WordDocumentText(bytes.data(), bytes.size());
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.text, "First paragraph of the letter.\nSecond paragraph, a little longer.");
    // The temporary file handed to antiword must be gone once the read returns.
    EXPECT_EQ(PreviewTemporaries(), before);
}

TEST(WordText, DamagedOrForeignInputIsRefusedWithAReason) {
    auto docx = word_documents::MakeDocx({"text"});
    auto doc = word_documents::MakeDoc({"text"});
    // Half a package, the first 600 bytes of a .doc, an unclosed document element and bytes with
    // no Word signature: each must be refused with a reason and no text.
    std::vector<uint8_t> cutDocx(docx.begin(), docx.begin() + docx.size() / 2);
    std::vector<uint8_t> cutDoc(doc.begin(), doc.begin() + 600);
    auto badXml = word_documents::MakeDocxWithBody("<w:document><w:body><w:p>");
    const std::vector<uint8_t> plain = {'h', 'e', 'l', 'l', 'o'};
    // The cases hold references to vectors declared above, which outlive the loop.
    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
    } cases[] = {
        {"a cut .docx", cutDocx}, {"a cut .doc", cutDoc}, {"broken XML", badXml}, {"plain text", plain}};
    // Refused input must not leave temporary files behind either.
    auto before = PreviewTemporaries();
    for (const Case& c : cases) {
        app::WordText t = app::WordDocumentText(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(t.ok) << c.what;
        EXPECT_FALSE(t.error.empty()) << c.what;
        EXPECT_TRUE(t.text.empty()) << c.what;
    }
    EXPECT_EQ(PreviewTemporaries(), before);
    app::ConverterCommand absent = app::AntiwordCommand();
    // A converter program that does not exist must fail, with an error naming that program's path.
    absent.program = "/nonexistent/antiword";
    app::WordText missing = app::DocText(doc.data(), doc.size(), nullptr, absent);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("/nonexistent/antiword"), std::string::npos) << missing.error;
    // Without a sandbox antiword is not run at all, and the result says why.
    app::ConverterCommand unconfined = app::AntiwordCommand();
    // Only the sandbox path is changed here, so the refusal comes from the missing sandbox, not
    // from antiword.
    unconfined.sandbox = "/nonexistent/bwrap";
    app::WordText refused = app::DocText(doc.data(), doc.size(), nullptr, unconfined);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.noSandbox);
    EXPECT_TRUE(refused.text.empty());
    EXPECT_NE(refused.error.find("sandbox"), std::string::npos) << refused.error;
}

// Documents built to cost the reader much: each is refused or cut, never fully decoded.
TEST(WordText, CapsOnPackageDirectoryPartSizeMarkupAndText) {
    const std::string open =
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    const std::string close = "</w:body></w:document>";
    // The text alone is exactly kDocxPartMaxBytes spaces, so with its markup the part is over the
    // cap.
    std::string huge =
        open + "<w:p><w:r><w:t>" + std::string(app::kDocxPartMaxBytes, ' ') + "</w:t></w:r></w:p>" + close;
    std::string nodes = open;
    // The loop runs kDocxMaxMarkup + 1 times, one element over the cap.
    for (size_t i = 0; i <= app::kDocxMaxMarkup; ++i) nodes += "<w:p/>";
    nodes += close;
    std::string attributes = open + "<w:p";
    // kDocxMaxMarkup + 1 attributes on a single element, so the cap must count attributes as well
    // as elements.
    for (size_t i = 0; i <= app::kDocxMaxMarkup; ++i) attributes += " a" + std::to_string(i) + "=''";
    attributes += "/>" + close;
    std::string newlines = open;
    // Each paragraph holds six tags, so 150000 paragraphs make 900000; their text is 150000 x's
    // joined by 149999 newlines.
    for (size_t i = 0; i < 150000; ++i)
        newlines += "<w:p><w:r><w:t>x</w:t></w:r></w:p>";  // 900000 tags: under the cap
    newlines += close;
    // 100 bytes over the text cap: the read succeeds but the text is cut to exactly the cap.
    std::string longText = open + "<w:p><w:r><w:t>" + std::string(app::kWordTextMaxBytes + 100, 'a') +
                           "</w:t></w:r></w:p>" + close;
    // A package whose directory claims more members than the reader takes.
    std::vector<uint8_t> crowded = word_documents::MakeDocx({"text"});
    // Searching back from 22 bytes before the end finds the ZIP end-of-central-directory signature
    // "PK\5\6"; bytes 8 and 10 hold its two little-endian entry counts, so 0x60 then 0xEA gives
    // 0xEA60 = 60000.
    for (size_t at = crowded.size() - 22; at > 0; --at)
        if (crowded[at] == 'P' && crowded[at + 1] == 'K' && crowded[at + 2] == 5 && crowded[at + 3] == 6) {
            crowded[at + 8] = crowded[at + 10] = 0x60;
            crowded[at + 9] = crowded[at + 11] = 0xEA;  // 60000 members
            break;
        }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* says;  // in the error, or "" for text that is cut
    } cases[] = {
        {"a part over the size cap", word_documents::MakeDocxWithBody(huge), false,
         "larger than the preview reads"},
        {"too many elements", word_documents::MakeDocxWithBody(nodes), false, "more markup"},
        {"too many attributes", word_documents::MakeDocxWithBody(attributes), false, "more markup"},
        {"a crowded directory", crowded, false, "more members"},
        {"text over the text cap", word_documents::MakeDocxWithBody(longText), true, ""},
        {"many short paragraphs", word_documents::MakeDocxWithBody(newlines), true, ""},
    };
    for (const Case& c : cases) {
        app::WordText t = app::DocxText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(t.ok, c.ok) << c.what << ": " << t.error;
        // Every case, refused or not, must keep its text within the cap.
        EXPECT_LE(t.text.size(), app::kWordTextMaxBytes) << c.what;
        if (!c.ok) {
            EXPECT_NE(t.error.find(c.says), std::string::npos) << c.what << ": " << t.error;
        }
    }
    // cases[4] and cases[5] are the long-text and many-paragraph rows, so these lines rely on the
    // array's order.
    app::WordText cut = app::DocxText(cases[4].bytes.data(), cases[4].bytes.size());
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.text, std::string(app::kWordTextMaxBytes, 'a'));
    app::WordText many = app::DocxText(cases[5].bytes.data(), cases[5].bytes.size());
    EXPECT_FALSE(many.cut);
    // 150000 letters plus 149999 newlines is 299999 bytes, and no cut happens.
    EXPECT_EQ(many.text.size(), 150000u * 2 - 1);
    // A cancelled read gives no text.
    const std::atomic<bool> cancelled{true};
    app::WordText stopped = app::DocxText(cases[5].bytes.data(), cases[5].bytes.size(), &cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.text.empty());
}
