// Code pages: the ANSI code page (Windows-1252, fixed), the OEM code page of FAT short
// names (437 unless the user chose another, decoded through iconv), and Windows-style
// upper- and lower-casing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace platform {

// One Windows-1252 byte as UTF-16.
WCHAR AnsiToWide(unsigned char c);
// Upper case of one character as the system folds it (Latin-1 and the common blocks).
WCHAR CharUpper(WCHAR c);
// Lower case of one character, the inverse of CharUpper on the same blocks.
WCHAR CharLower(WCHAR c);

// The OEM code pages a user is offered by name (DOS Latin US and Western Europe, Central
// Europe, Cyrillic, Japanese, Simplified Chinese, Korean, Traditional Chinese).
inline constexpr uint32_t kCommonOemCodePages[] = {437, 850, 852, 866, 932, 936, 949, 950};
inline constexpr uint32_t kDefaultOemCodePage = 437;  // as the Linux kernel's vfat

// The OEM code page for the whole process; a scan reads it once when it starts. False, and
// the setting unchanged, when the system has no decoder for `codePage`.
bool SetOemCodePage(uint32_t codePage);
uint32_t OemCodePage();
// True when the system can decode `codePage`.
bool OemCodePageKnown(uint32_t codePage);

// Decodes `count` bytes in `codePage` into out (room units, at least 1) and terminates it;
// returns the units written before the terminator. A byte or pair the code page does not
// define becomes U+FFFD; an unknown code page decodes as 437.
size_t OemToWide(uint32_t codePage, const uint8_t* bytes, size_t count, WCHAR* out, size_t room);

}  // namespace platform
