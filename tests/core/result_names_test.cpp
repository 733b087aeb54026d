// Names the application writes: the made-up folder removed only as a whole component,
// names fitted to 255 bytes with their extension and number kept, and the search for a
// free number.
#include <gtest/gtest.h>

#include "core/result_paths.h"

namespace {

// The folder name is removed only when it fills a whole component between slashes, and also at the
// very start with no leading slash. A prefix such as "My" or a trailing "S" keeps it.
TEST(ResultNames, MadeUpFolderIsRemovedOnlyAsAWholeComponent) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"/ERROR LOADING STRING/a/", u"/a/"},
        {u"ERROR LOADING STRING/a/", u"a/"},
        {u"/MyERROR LOADING STRING/a/", u"/MyERROR LOADING STRING/a/"},
        {u"/x/MyERROR LOADING STRING/ERROR LOADING STRING/b/", u"/x/MyERROR LOADING STRING/b/"},
        {u"/ERROR LOADING STRINGS/", u"/ERROR LOADING STRINGS/"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::RemoveMadeUpFolders(c.in), c.out);
}

// The limit counts UTF-8 bytes. For example, 300 'a' plus ".jpg" with number 12 keeps 246 'a',
// since 246 + " (12)" (5) + ".jpg" (4) = 255. With ".jpeg" the number comes after the extension:
// 246 + ".jpeg (1)" (9) = 255.
TEST(ResultNames, FittedNamesKeepExtensionAndNumberWithin255Bytes) {
    const std::string a300(300, 'a');
    std::u16string e300;
    // 100 characters of two UTF-8 bytes each, 200 bytes in all.
    for (int i = 0; i < 100; ++i) e300 += u"\u00e9";  // two bytes each in UTF-8
    const struct {
        std::u16string name;
        int number;
        std::string out;
    } cases[] = {
        {u"report.doc", 0, "report.doc"},
        {u"report.doc", 2, "report (2).doc"},
        {std::u16string(a300.begin(), a300.end()) + u".jpg", 0, std::string(251, 'a') + ".jpg"},
        {std::u16string(a300.begin(), a300.end()) + u".jpg", 12, std::string(246, 'a') + " (12).jpg"},
        {std::u16string(a300.begin(), a300.end()) + u".jpeg", 1, std::string(246, 'a') + ".jpeg (1)"},
        {std::u16string(a300.begin(), a300.end()), 0, std::string(255, 'a')},
        // never half a character
        {e300 + e300 + u".txt", 0,
         [] {
             // 125 two-byte characters take 250 bytes, and ".txt" brings the total to 254. A 126th
             // character would need 256, so the cut falls between characters.
             std::string s;
             for (int i = 0; i < 125; ++i) s += "\xc3\xa9";
             return s + ".txt";
         }()},
    };
    for (const auto& c : cases) {
        std::string got = app::FittedName(c.name, c.number);
        EXPECT_EQ(got, c.out);
        EXPECT_LE(got.size(), 255u);
    }
}

// Even with 99999 numbers taken, the answer must come within 45 probes, so the search cannot try
// numbers one by one. A probe result of -1 is passed back as -1, and a probe that never finds a
// free number also ends with -1.
TEST(ResultNames, FirstFreeNumberIsTheNextInOrderAndStopsAtErrors) {
    for (int takenUpTo : {0, 1, 3, 4, 5, 9, 1000, 99999}) {
        int tries = 0;
        // The probe returns 1 for a taken number and 0 for a free one. The comma expression counts
        // every call in tries.
        EXPECT_EQ(app::FirstFreeNumber([&](int n) { return ++tries, n <= takenUpTo ? 1 : 0; }),
                  takenUpTo + 1);
        EXPECT_LT(tries, 45) << takenUpTo;
    }
    EXPECT_EQ(app::FirstFreeNumber([](int) { return -1; }), -1);
    EXPECT_EQ(app::FirstFreeNumber([](int) { return 1; }), -1);  // nothing free: ends
}

}  // namespace
