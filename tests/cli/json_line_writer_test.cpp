// The streaming JSON writer of scan --json against nlohmann's encoder, and the UTC time
// text against the C library's gmtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/json_line_writer.h"
#include "cli/result_format.h"
#include "platform/filetime.h"
#include "platform/wide_string.h"

namespace {

// The expected text is nlohmann's compact dump of the UTF-8 form. ensure_ascii is false, so
// non-ASCII text stays UTF-8, and invalid UTF-8 is replaced instead of throwing.
std::string Reference(const std::u16string& text) {
    return nlohmann::json(platform::Utf8FromWide(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonLineWriter, StringsAreEscapedAsTheReferenceEncoderDoes) {
    // The cases cover empty text, quote and backslash, C0 controls and DEL, the short escapes,
    // multi-byte text, a surrogate pair, lone surrogates and a C1 character.
    const std::u16string cases[] = {
        u"",
        u"plain name.txt",
        u"quote \" and backslash \\ in a name",
        u"\x01\x02\x1f control \x7f",
        u"new\nline\ttab\rreturn\bback\fform",
        u"caf\u00e9 \u65e5\u672c\u8a9e",
        u"emoji \xD83D\xDE00 pair",
        u"lone \xD800 high and \xDC00 low",
        u"\u0085 C1 next-line",
    };
    for (const std::u16string& text : cases) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        // The writer's text is compared through Line(); the temporary file only serves as its
        // sink.
        cli::JsonLineWriter out(sink);
        out.String(std::u16string_view(text));
        EXPECT_EQ(out.Line(), Reference(text)) << platform::Utf8FromWide(text);
        std::fclose(sink);
    }
}

TEST(JsonLineWriter, LinesOfNestedValues) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    cli::JsonLineWriter out(sink);
    // The same object is written twice, so EndLine must leave the writer ready for a fresh line
    // and both lines must come out identical.
    for (int line = 0; line < 2; ++line) {
        out.BeginObject();
        out.Key("a");
        out.Number(int64_t(-5));
        out.Key("b");
        out.BeginArray();
        out.BeginObject();
        out.Key("n");
        out.Null();
        out.Key("s");
        // The largest uint64_t, which does not fit in int64_t.
        out.Number(uint64_t(18446744073709551615u));
        out.EndObject();
        out.BeginObject();
        out.EndObject();
        out.EndArray();
        out.Key("c");
        out.BeginArray();
        out.EndArray();
        out.Key("t");
        out.Bool(true);
        out.Key("u");
        out.String(std::string_view("x\"y"));
        out.EndObject();
        out.EndLine();
    }
    const std::string expected =
        R"({"a":-5,"b":[{"n":null,"s":18446744073709551615},{}],"c":[],"t":true,"u":"x\"y"})";
    std::rewind(sink);
    char buffer[512] = {};
    // Reads at most 511 bytes, which is far more than the two expected lines need.
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, sink);
    std::fclose(sink);
    EXPECT_EQ(std::string(buffer, n), expected + "\n" + expected + "\n");
    // Checks that the expected text is already nlohmann's compact form, so matching it means
    // matching that encoder.
    EXPECT_EQ(nlohmann::json::parse(expected).dump(), expected);
}

TEST(IsoUtcText, MatchesGmtime) {
    // Instants around the epoch and day boundaries, a leap day, the year 2100 (not a leap year),
    // the ends of the FILETIME range, years before 1970 and a five-digit year.
    const long long seconds[] = {
        0,
        -1,
        86399,
        86400,
        951782400,  // 2000-02-29
        951868799,
        4107542400,        // 2100-03-01
        -11644473600 + 1,  // 1601-01-01 00:00:01
        253402300799,      // 9999-12-31 23:59:59
        1614834367,
        -2208988800,   // 1900-01-01
        884541340800,  // a five-digit year
    };
    for (long long s : seconds) {
        // Each Unix second goes through FILETIME and then into text, and the result must equal
        // strftime of gmtime for the same second.
        FILETIME ft = platform::UnixToFileTime(s);
        time_t t = time_t(s);
        struct tm tm {};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        char buf[64];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
        EXPECT_EQ(cli::IsoUtcText(ft), buf) << s;
    }
    // A zero FILETIME must give empty text rather than a date.
    EXPECT_EQ(cli::IsoUtcText(FILETIME{0, 0}), "");
}

}  // namespace
