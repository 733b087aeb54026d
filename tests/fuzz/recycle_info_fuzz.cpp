// Fuzz target: the decoder of the Recycle Bin's "$I" records (a deleted file's bytes). A
// decoded place never holds a component that could leave the volume's folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/recycle_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app::RecycleInfo info;
    if (!app::DecodeRecycleInfo(data, size, info)) return 0;
    if (info.name.empty() || info.name == u"." || info.name == u".." ||
        info.name.find(u'/') != std::u16string::npos)
        __builtin_trap();
    std::u16string folder = u"/" + info.folder;
    if (folder.find(u"/../") != std::u16string::npos || folder.find(u"/./") != std::u16string::npos ||
        folder.find(u"//") != std::u16string::npos)
        __builtin_trap();
    for (char16_t c : info.folder + info.name)
        if (c < 0x20 || c == 0x7F) __builtin_trap();
    return 0;
}
