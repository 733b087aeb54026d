/*
 * Formats a byte count in binary units, dividing by 1024 until the value is under 1024 or EiB is
 * reached.
 */
#include "core/size_text.h"

#include <cstdio>

namespace app {

std::string SizeText(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Plain bytes print as an exact integer; 1536 takes one division and prints "1.5 KiB".
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace app
