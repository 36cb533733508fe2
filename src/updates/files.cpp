#include "src/updates/files.hpp"

#include <unistd.h>

namespace varnex::updates {

void remove_quietly(const std::filesystem::path& file) { (void)::unlink(file.c_str()); }

}  // namespace varnex::updates
