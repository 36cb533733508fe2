#pragma once
// Deleting the service's own files when a failure to delete changes nothing: the next start-up
// cleans the updates folder anyway.

#include <filesystem>

namespace varnex::updates {

// unlink(): a folder or a missing file is left alone without a word.
void remove_quietly(const std::filesystem::path& file);

}  // namespace varnex::updates
