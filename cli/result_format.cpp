/*
 * Turns scan results into output text: FILETIME values become local or UTC strings, each offered
 * file becomes a fixed-column row or a JSON line, and a ScanCompleteness becomes standard-error
 * lines or one closing JSON object. The text row uses LocalTimeText, while IsoUtcText and the JSON
 * time members both go through FormatIsoUtc with a 32-byte stack buffer. JSON goes through a
 * JsonLineWriter the caller owns: each writer function emits one complete object, writes its keys
 * in alphabetical order, and ends with EndLine.
 */
#include "cli/result_format.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "core/file_types.h"
#include "core/shown_file.h"
#include "cli/terminal.h"
#include "platform/filetime.h"
#include "platform/wide_string.h"

namespace cli {

std::string LocalTimeText(const FILETIME& ft) {
    // A zero time means the value is unknown, so it becomes "-" before any conversion. A
    // localtime_r failure also gives "-".
    if (FileTimeToU64(ft) == 0) return "-";
    time_t t = time_t(platform::FileTimeToUnix(ft));
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return "-";
    char buf[32];
    // The result has 16 characters for a four-digit year, which matches the 16-wide Modified
    // column of ScanHeader and ScanRow.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

namespace {

// Writes exactly two characters with no terminator, so value must lie in 0..99.
void TwoDigits(char* out, long long value) {
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
}

// "YYYY-MM-DDTHH:MM:SSZ" into `out` (at least 32 bytes); its length, 0 for a zero time.
// The civil date comes from the days since 1970-01-01 (proleptic Gregorian) without the C
// library's time-zone machinery or formatting: this runs twice per listed file.
size_t FormatIsoUtc(const FILETIME& ft, char* out) {
    if (FileTimeToU64(ft) == 0) return 0;
    long long seconds = platform::FileTimeToUnix(ft);
    // C++ division truncates toward zero, so a time before 1970 gives a negative rest. The
    // adjustment turns this into floor division. For example, seconds = -1 first gives days 0 and
    // rest -1, which becomes days -1 and rest 86399, that is 1969-12-31T23:59:59Z.
    long long days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from a March-based calendar so that the leap day falls at the end of each year;
    // 146097 is the number of days in 400 Gregorian years. Worked example for seconds = 0: z =
    // 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp = 10, day = 1, month = 1, and year =
    // 369 + 1600 + 1 = 1970.
    long long z = days + 719468;
    // Shifts negative z down before dividing, so era is floored rather than truncated.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began the year before, so they add
    // one.
    long long year = yoe + era * 400 + (month <= 2);
    // Years run from 1601 to about 58000 in a FILETIME: four or five digits.
    size_t n = 0;
    // The longest result is 21 characters (five year digits plus "-MM-DDTHH:MM:SSZ"), which fits
    // the 32-byte buffers the callers pass.
    if (year >= 10000) out[n++] = char('0' + year / 10000 % 10);
    out[n++] = char('0' + year / 1000 % 10);
    out[n++] = char('0' + year / 100 % 10);
    TwoDigits(out + n, year % 100);
    n += 2;
    out[n++] = '-';
    TwoDigits(out + n, month);
    n += 2;
    out[n++] = '-';
    TwoDigits(out + n, day);
    n += 2;
    out[n++] = 'T';
    TwoDigits(out + n, rest / 3600);
    n += 2;
    out[n++] = ':';
    TwoDigits(out + n, rest / 60 % 60);
    n += 2;
    out[n++] = ':';
    TwoDigits(out + n, rest % 60);
    n += 2;
    out[n++] = 'Z';
    return n;
}

}  // namespace

std::string IsoUtcText(const FILETIME& ft) {
    char buf[32];
    // A zero time gives length 0 and therefore an empty string; buf is never read in that case.
    return std::string(buf, FormatIsoUtc(ft, buf));
}

std::string ScanHeader() {
    char buf[128];
    // The widths 6, 9, 12 and 16 must stay equal to those in ScanRow so that the headings line up
    // over the columns.
    std::snprintf(buf, sizeof buf, "%6s  %-9s  %12s  %-16s  %s\n", "No", "Chance", "Size", "Modified",
                  "Path");
    return buf;
}

std::string ScanRow(const app::FileNodeInfo& node) {
    const SNAPSHOT_ENTRY* e = node.Entry();
    // Only the fixed-width columns go through snprintf. The path is appended as a std::string
    // afterwards, so a long path is never cut at 128 bytes.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%6d  %-9s  %12" PRId64 "  %-16s  ", node.number,
                  app::ChanceWord(node.chance), app::MainStreamSize(e), LocalTimeText(e->modified).c_str());
    // Printable escapes control characters in names taken from the volume, so a deleted file's
    // name cannot move the cursor or break the row.
    std::string row = buf + Printable(app::ShownPathUtf8(node));
    if (node.recycled) row += "  (recycled)";
    if (app::IsEncrypted(e)) row += "  (encrypted)";
    int named = app::NamedStreamCount(e);
    // For example, named = 1 gives "  (+1 stream)" and named = 3 gives "  (+3 streams)"; zero adds
    // nothing.
    if (named) row += "  (+" + std::to_string(named) + (named == 1 ? " stream)" : " streams)");
    return row + "\n";
}

namespace {
void TimeMember(JsonLineWriter& out, const char* key, const FILETIME& ft) {
    out.Key(key);
    char buf[32];
    size_t n = FormatIsoUtc(ft, buf);
    // A zero time is written as JSON null rather than as an empty string.
    if (n == 0)
        out.Null();
    else
        out.String(std::string_view(buf, n));
}
}  // namespace

void WriteScanJson(JsonLineWriter& out, const app::FileNodeInfo& node) {
    const SNAPSHOT_ENTRY* e = node.Entry();
    out.BeginObject();
    out.Key("chance");
    out.String(std::string_view(app::ChanceWord(node.chance)));
    TimeMember(out, "created", e->created);
    TimeMember(out, "deleted", node.deleted);  // known for recycled files only, else null
    out.Key("encrypted");
    out.Bool((e->attributes & FILE_ATTR_ENCRYPTED) != 0);
    out.Key("folder");
    out.String(std::u16string_view(node.DisplayFolder()));
    TimeMember(out, "modified", e->modified);
    out.Key("name");
    out.String(std::u16string_view(node.Name()));
    out.Key("number");
    out.Number(int64_t(node.number));
    out.Key("size");
    out.Number(int64_t(app::MainStreamSize(e)));
    out.Key("streams");
    out.BeginArray();
    // Walks the entry's linked list of streams. A stream without a name is written with "name":
    // null.
    for (const ENTRY_STREAM* s = e->streams; s; s = s->next) {
        out.BeginObject();
        out.Key("name");
        if (s->name)
            out.String(std::u16string_view(s->name));
        else
            out.Null();
        out.Key("size");
        out.Number(int64_t(s->size));
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    out.EndLine();
}

std::string IncompleteScanLines(const app::ScanCompleteness& completeness) {
    std::string lines;
    // Each problem adds its own line starting with "undelete: ", and a complete scan returns the
    // empty string.
    if (completeness.unratedFiles > 0) {
        std::string reason = completeness.ratingReason.empty()
                                 ? "the rating could not run"
                                 : platform::Utf8FromWide(completeness.ratingReason);
        lines += "undelete: " + std::to_string(completeness.unratedFiles) +
                 (completeness.unratedFiles == 1 ? " deleted file was" : " deleted files were") +
                 " not rated: " + Printable(reason) + "; --all-chances lists " +
                 (completeness.unratedFiles == 1 ? "it" : "them") + " as Unknown\n";
    }
    // The rated-None clause is added only when no files are unrated. Otherwise the reason line
    // above has already said that ratings are missing.
    if (completeness.missingBytes > 0)
        lines += "undelete: the volume is cut short: its last " + std::to_string(completeness.missingBytes) +
                 " bytes are missing from the device or image" +
                 (completeness.unratedFiles == 0 ? "; data that lay there is rated None\n" : "\n");
    if (completeness.unreadableBytes > 0) {
        const size_t areas = completeness.unreadable.size();
        lines += "undelete: " + std::to_string(completeness.unreadableBytes) +
                 " bytes of the volume could not be read (" + std::to_string(areas) +
                 (areas == 1 ? " area" : " areas") + ", the first at byte " +
                 std::to_string(areas ? completeness.unreadable.front().begin : 0) +
                 "); what lay there is lost";
        if (completeness.damagedFiles > 0)
            lines += ", and " + std::to_string(completeness.damagedFiles) +
                     (completeness.damagedFiles == 1 ? " deleted file lies" : " deleted files lie") +
                     " partly on it (" + std::to_string(completeness.damagedFileBytes) +
                     " bytes lost), rated Poor";
        lines += "\n";
    }
    if (!completeness.lostRecords.empty()) {
        const size_t count = completeness.lostRecords.size();
        std::string numbers;
        // Lists at most 20 record numbers. For example, 23 lost records print the first 20
        // followed by " and 3 more".
        for (size_t i = 0; i < count && i < 20; ++i)
            numbers += (i ? ", " : "") + std::to_string(completeness.lostRecords[i]);
        if (count > 20) numbers += " and " + std::to_string(count - 20) + " more";
        // The phrase "lay there" refers back to the unreadable area of the line before, which is
        // why this line is written last.
        lines += "undelete: " + std::to_string(count) + (count == 1 ? " record" : " records") +
                 " of the file table lay there and " + (count == 1 ? "is" : "are") + " lost (" + numbers +
                 "); the rest of the table was read\n";
    }
    return lines;
}

void WriteIncompleteJson(JsonLineWriter& out, const app::ScanCompleteness& completeness) {
    out.BeginObject();
    out.Key("incomplete");
    out.BeginObject();
    out.Key("damagedFileBytes");
    out.Number(completeness.damagedFileBytes);
    out.Key("damagedFiles");
    out.Number(int64_t(completeness.damagedFiles));
    out.Key("lostRecords");
    out.BeginArray();
    // Every lost record number is written here, unlike the text line, which stops at 20.
    for (uint64_t n : completeness.lostRecords) out.Number(n);
    out.EndArray();
    out.Key("missingBytes");
    out.Number(completeness.missingBytes);
    out.Key("unratedFiles");
    out.Number(int64_t(completeness.unratedFiles));
    out.Key("unreadable");
    out.BeginArray();
    // Each range is written as a two-element array [begin, end].
    for (const platform::ByteRange& r : completeness.unreadable) {
        out.BeginArray();
        out.Number(r.begin);
        out.Number(r.end);
        out.EndArray();
    }
    out.EndArray();
    out.Key("unreadableBytes");
    out.Number(completeness.unreadableBytes);
    out.EndObject();
    out.EndObject();
    out.EndLine();
}

}  // namespace cli
