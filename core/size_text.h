// Sizes as people read them: "512 B", "1.5 KiB", "931.5 GiB" (binary units, one decimal).
#pragma once
#include <cstdint>
#include <string>

namespace app {

std::string SizeText(uint64_t bytes);

}  // namespace app
