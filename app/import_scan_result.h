// Loading a scan result file ("Previous Scan") into the scan page, and reaching the data of
// the loaded nodes afterwards.
//
// A loaded file gives each node its own records (names, entry, streams with their first
// extent only), so the bytes of a stream that is not resident (or longer than the 260
// bytes the file keeps) cannot come from the file. When a recovery or a preview first needs
// such bytes, a fresh snapshot of the volume named in the file is taken (with progress)
// and each loaded node is matched to its entry there; a node that matches nothing is
// "could not be found again on the volume" and is never written with guessed bytes.
#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "core/scan_driver.h"
#include "presentation/result_node.h"

class CScanDrive;

// UM_LOAD_SCAN_RESULT: reads `path`, opens the volume named in it and puts every record
// into the scan page's results as a scan would. Records of a volume that cannot be opened
// are dropped (the drive page stays in front); a record cut short by the end of the file
// ends the loading. Ends the busy state. Returns the number of nodes shown.
int LoadScanResult(CScanDrive& page, const QString& path);

// True when `node` is a node of the scan result loaded last (its records are the file's).
bool IsLoadedNode(const _sFileNodeInfo* node);
// The volume path of the scan result loaded last (empty when none).
std::u16string LoadedVolumePath();

// Nodes made readable: `nodes[i]` stands for the i-th node asked for, with its link
// pointing at an entry whose bytes can be read from `volume`, or is null when the node
// could not be found again (its reason is app::kNotFoundAgain).
struct ReadableNodes {
    const UndeleteApi* api = nullptr;
    VolumeAccess* volume = nullptr;
    std::vector<_sFileNodeInfo*> nodes;
    std::string error;  // the volume could not be read again: every loaded node is missing
private:
    friend ReadableNodes MakeReadable(app::ScanDriver*, const std::vector<_sFileNodeInfo*>&,
                                      app::ScanObserver*);
    std::deque<_sFileNodeInfo> copies_;
    std::deque<CHILD_LINK> links_;
};

// For nodes of a scan: the same nodes with the scan's volume (`driver`, the scan page's).
// For loaded nodes: their own records where the file holds all their bytes, else the entry
// found in a fresh snapshot (taken once per loaded result with `driver`, on the calling
// thread, reporting to `observer`).
ReadableNodes MakeReadable(app::ScanDriver* driver, const std::vector<_sFileNodeInfo*>& nodes,
                           app::ScanObserver* observer);

// Forgets the loaded result (its records and its fresh snapshot's matches).
void ForgetLoadedScanResult();
