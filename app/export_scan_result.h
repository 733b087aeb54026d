// Export (1041) of the scan page: writes every result node of the results shown (all of
// them, whatever the list shows now) to a new scan result file in the folder "scan result"
// under the current directory, named after the volume's drive key and the local time. The
// folder and the file (private, mode 0600: it holds bytes of deleted files) are made
// without following links, and never on the scanned volume.
// InstallScanResultFiles connects the page's Export button and the drive page's loading of
// previous scans.
#pragma once

#include <QString>

class CListDrive;
class CScanDrive;

void InstallScanResultFiles(CScanDrive& page, CListDrive& drives);

// Writes the file and returns its path, or an empty text (with the reason on the status
// line) when nothing could be written.
QString ExportScanResult(CScanDrive& page);
