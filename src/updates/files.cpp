/*
 * Hands the deletion to the platform layer and drops its result unread.
 */
#include "src/updates/files.hpp"

#include "platform/files/files.hpp"

namespace varnex::updates {

void remove_quietly(const std::filesystem::path& file) { (void)platform::files::remove_file(file); }

}  // namespace varnex::updates
