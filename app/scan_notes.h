// What the desktop program says after a scan beyond its results, as the command line does:
// a volume cut short, files left unrated, bytes that could not be read, and how many files
// were found but are not listed because their chance is Poor or None.
#pragma once

#include <QString>
#include <cstdint>

#include "core/scan_completeness.h"

// One line of sentences; empty when there is nothing to say. `hiddenPoor`: files rated
// Poor or None that the list leaves out (0 when they are listed).
QString ScanNotesText(const app::ScanCompleteness& completeness, int64_t hiddenPoor);
