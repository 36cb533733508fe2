#pragma once
// The assets that the build compresses into the program (see embed_assets.cpp).
#include <cstddef>
#include <vector>

namespace app_record {

struct EmbeddedAsset {
    const char* path;
    const unsigned char* data;
    std::size_t size;
};

const std::vector<EmbeddedAsset>& embedded_assets();

}  // namespace app_record
