/*
 * Formats the list's time and chance texts and runs the row-array passes that need no window. Time
 * texts are written by TimeText and read back by TimeKey, and both sorting by time and filtering
 * by date depend on that round trip, so the two formats must stay in step. Sorting builds a
 * permutation of indices and then moves each row once. The filters compact the array in place
 * through KeepMatching and report how many checked rows they removed.
 */
#include "presentation/file_list_item.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "core/file_types.h"
#include "platform/filetime.h"

namespace filelist {

QString ChanceText(int32_t chance) {
    return chance >= 1 && chance <= 4 ? QString::fromLatin1(app::ChanceWord(chance)) : QString();
}

QString TimeText(const FILETIME& utc) {
    FILETIME local{};
    platform::SYSTEMTIME st{};
    // When the conversion to local or calendar time fails, the zero FILETIME is formatted instead;
    // it reads as a day in 1601, which TimeKey gives no point in time.
    if (!platform::FileTimeToLocalFileTime(&utc, &local) || !platform::FileTimeToSystemTime(&local, &st)) {
        local = FILETIME{};
        platform::FileTimeToSystemTime(&local, &st);
    }
    char text[40];
    // The day comes first: 9 March 2021 at 14:05 gives "09:03:2021 14:05", and TimeKey scans
    // exactly this colon-separated order.
    std::snprintf(text, sizeof text, "%02d:%02d:%04d %02d:%02d", st.wDay, st.wMonth, st.wYear, st.wHour,
                  st.wMinute);
    return QString::fromLatin1(text);
}

std::optional<int64_t> TimeKey(const QString& text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    const QByteArray latin = text.toLatin1();
    // At least five fields must parse and the seconds field is optional, so "09:03:2021 14:05" is
    // accepted with 5.
    if (std::sscanf(latin.constData(), "%d:%d:%d %d:%d:%d", &day, &month, &year, &hour, &minute, &second) < 5)
        return std::nullopt;
    if (year < 1970 || year > 3000) return std::nullopt;
    std::tm fields{};
    fields.tm_mday = day;
    fields.tm_mon = month - 1;
    fields.tm_year = year - 1900;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = 0;
    // mktime reads the fields as local time, which undoes TimeText's conversion to local time; it
    // normalises out-of-range day or month values rather than rejecting them.
    fields.tm_isdst = -1;  // daylight saving as the calendar says
    return int64_t(std::mktime(&fields));
}

bool IsSortCode(int code) {
    // Example: 212 splits into direction 2 and key 12, so it sorts descending by modified time.
    const int key = code % 100;
    return (code / 100 == 1 || code / 100 == 2) &&
           (key == 1 || key == 2 || key == 10 || key == 12 || key == 20 || key == 21);
}

int SortCodeForColumn(int column, int direction) {
    // Entry 0 is unused so that column numbers index the table directly: column 3 gives key 10,
    // and a descending click there yields 210.
    static const int keys[] = {0, 1, 2, 10, 12, 20, 21};
    if (column < 1 || column > 6) return 0;
    return direction * 100 + keys[column];
}

namespace {

// Sorts a permutation by `less`, then applies it; each row moves exactly once.
template <typename Less>
void SortRows(std::vector<FileListItem>& rows, Less less) {
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // std::sort is not stable, so rows with equal keys may come out in any order.
    std::sort(order.begin(), order.end(), less);
    std::vector<FileListItem> sorted;
    sorted.reserve(rows.size());
    // The indices in `order` still name the original positions, because rows are only moved from
    // after sorting has finished.
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

// A missing time is smaller than every point in time.
bool TimeLess(const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
    if (!b) return false;
    if (!a) return true;
    return *a < *b;
}

template <typename Predicate>
int KeepMatching(std::vector<FileListItem>& rows, Predicate matches) {
    int checkedRemoved = 0;
    size_t out = 0;
    // Each matching row moves forward to slot `out` and keeps its relative order; out never passes
    // i, so no row that has not yet been visited is overwritten.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (matches(rows[i])) {
            if (out != i) rows[out] = std::move(rows[i]);
            ++out;
        } else if (rows[i].checked == 1) {
            ++checkedRemoved;
        }
    }
    rows.resize(out);
    return checkedRemoved;
}

}  // namespace

bool SortByCode(std::vector<FileListItem>& rows, int code) {
    const int direction = code / 100;
    const int key = code % 100;
    if (direction != 1 && direction != 2) return false;
    const bool up = direction == 1;
    switch (key) {
        case 1:
            // The comparator reads rows by reference, which works because SortRows calls it only
            // inside std::sort, before any row is moved.
            SortRows(rows, [&](size_t a, size_t b) {
                return up ? rows[a].name < rows[b].name : rows[b].name < rows[a].name;
            });
            return true;
        case 2:
            SortRows(rows, [&](size_t a, size_t b) {
                return up ? rows[a].path < rows[b].path : rows[b].path < rows[a].path;
            });
            return true;
        case 10:
        case 12: {
            // Each row's key is parsed once here instead of inside the comparator, where every
            // comparison would scan two texts again.
            std::vector<std::optional<int64_t>> keys(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                keys[i] = TimeKey(key == 10 ? rows[i].created : rows[i].modified);
            SortRows(rows, [&](size_t a, size_t b) {
                // For descending order the arguments are swapped, which puts the undated rows
                // last.
                return up ? TimeLess(keys[a], keys[b]) : TimeLess(keys[b], keys[a]);
            });
            return true;
        }
        case 20:
            SortRows(rows, [&](size_t a, size_t b) {
                return up ? rows[a].number < rows[b].number : rows[b].number < rows[a].number;
            });
            return true;
        case 21:
            SortRows(rows, [&](size_t a, size_t b) {
                return up ? rows[a].chance < rows[b].chance : rows[b].chance < rows[a].chance;
            });
            return true;
        default:
            return false;
    }
}

QString FoldAsciiCase(const QString& text) {
    QString folded = text;
    for (QChar& c : folded)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(char16_t(c.unicode() + 32));
    return folded;
}

int FilterByName(std::vector<FileListItem>& rows, const QString& text, bool matchCase, bool matchWord) {
    // Without matchCase both sides are folded, so "ABC" finds "abc.txt"; only ASCII letters fold.
    const QString wanted = matchCase ? text : FoldAsciiCase(text);
    return KeepMatching(rows, [&](const FileListItem& row) {
        const QString name = matchCase ? row.name : FoldAsciiCase(row.name);
        // matchWord compares the whole name, extension included, so "report" does not match
        // "report.doc".
        return matchWord ? name == wanted : name.contains(wanted, Qt::CaseSensitive);
    });
}

int FilterByType(std::vector<FileListItem>& rows, int category) {
    // Entry 0 is empty so that the category number indexes the lists directly.
    static const std::vector<std::vector<QString>> extensions = {
        {},
        {"bmp", "jpg", "tif", "png", "gif"},
        {"avi", "rmvb", "rm", "mp4", "flv", "mpg"},
        {"mp3", "wav", "wma"},
        {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt"},
    };
    if (category == 0) return 0;
    return KeepMatching(rows, [&](const FileListItem& row) {
        // Any category outside 1..4 matches no row, so every row is removed.
        if (category < 1 || category > 4) return false;
        const qsizetype dot = row.name.lastIndexOf(u'.');
        // A name without a dot is compared whole, so a file named "JPG" counts as an image.
        const QString extension = FoldAsciiCase(dot < 0 ? row.name : row.name.mid(dot + 1));
        const auto& list = extensions[size_t(category)];
        return std::find(list.begin(), list.end(), extension) != list.end();
    });
}

int FilterByDate(std::vector<FileListItem>& rows, int kind, int64_t from, int64_t to) {
    if (kind != 0 && kind != 1) return 0;
    return KeepMatching(rows, [&](const FileListItem& row) {
        const std::optional<int64_t> time = TimeKey(kind == 0 ? row.created : row.modified);
        // Both bounds are included; a time text that does not parse never matches.
        return time && from <= *time && *time <= to;
    });
}

}  // namespace filelist
