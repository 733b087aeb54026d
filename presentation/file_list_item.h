// One row of the deleted-file list and the operations on the row array that do not need a
// window: the time key read back from a row's time text, sorting by sort code, and the
// find and filter passes that remove rows in place.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win_types.h"

struct FileListItem {
    QString name;      // column 1
    QString path;      // column 2: the folder that holds the file
    QString created;   // column 3: "dd:mm:yyyy hh:mm", local time
    QString modified;  // column 4
    int32_t checked = 0;
    int32_t number = 0;  // serial number of the row's result node; column 5
    int32_t chance = 0;  // 1..4; column 6
};

namespace filelist {

// "Excellent", "Good", "Poor", "None" (the words both front ends use); empty for any other value.
QString ChanceText(int32_t chance);

// The row text of a FILETIME: converted to local time, "%02d:%02d:%04d %02d:%02d" with day,
// month, year, hour and minute.
QString TimeText(const FILETIME& utc);

// The point in time (seconds since 1970 UTC) a time text stands for, read back as day,
// month, year, hour and minute of local time. Texts outside the years 1970..3000 (a zero
// time stamp reads 1601) and texts that do not parse have no point in time.
std::optional<int64_t> TimeKey(const QString& text);

// Sort codes: hundreds digit 1 ascending, 2 descending; key 01 name, 02 path, 10 created,
// 12 modified, 20 number, 21 chance. Names and paths compare by UTF-16 code units. Rows
// without a point in time sort before every dated row ascending and after them descending.
// Returns false (rows untouched) for any other code.
bool SortByCode(std::vector<FileListItem>& rows, int code);

// Whether `code` is one of the twelve sort codes.
bool IsSortCode(int code);

// The sort code a click on column 1..6 uses for a direction (1 ascending, 2 descending).
int SortCodeForColumn(int column, int direction);

// Folds A-Z to a-z; every other character stays.
QString FoldAsciiCase(const QString& text);

// The filters keep matching rows in their order and return how many removed rows were
// checked, so the caller can lower its checked count.
int FilterByName(std::vector<FileListItem>& rows, const QString& text, bool matchCase, bool matchWord);
// Category 0 keeps everything; 1..4 keep the category's extensions; anything else keeps nothing.
int FilterByType(std::vector<FileListItem>& rows, int category);
// Kind 0 created, 1 modified; any other kind leaves the rows alone. Keeps rows whose time
// lies in from..to (both included); a row without a point in time lies in no range.
int FilterByDate(std::vector<FileListItem>& rows, int kind, int64_t from, int64_t to);

}  // namespace filelist
