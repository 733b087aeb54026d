// libFuzzer target over scan result files: the whole input is a file's bytes. It exercises
// the bounds-checked loader (header, node records, name and stream chains), the test of
// which loaded entries need the volume's data, and writing the loaded records again, which
// must load back to the same number of nodes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/scan_result_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto loaded = app::DecodeScanResult(data, size);
    std::vector<const app::FileNodeInfo*> nodes;
    for (const app::FileNodeInfo& node : loaded->nodes) {
        (void)app::NeedsVolumeData(node.Entry());
        nodes.push_back(&node);
    }
    std::vector<uint8_t> again = app::EncodeScanResult(loaded->volumePath, nodes);
    auto reloaded = app::DecodeScanResult(again.data(), again.size());
    if (reloaded->nodes.size() != loaded->nodes.size() || reloaded->cutShort) std::abort();
    return 0;
}
