#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvanelle::testing {

// What is wrong with a signatures folder after writers of ours ran in it, one finding per
// line; empty when nothing is: more than one index entry named `ourName` (or any other name
// given), a signature file carrying `marker` that the index does not list (an orphan), an
// account-map id that names no listed signature (dangling), a listed signature of ours without
// its file, or a temporary file left behind.
// `leftovers` false leaves out orphans and dangling ids: what an operation that failed midway
// leaves behind for the next run to finish.
std::string storeFindings(const std::filesystem::path& dir, const std::vector<std::string>& ourNames,
                          bool leftovers = true);

} // namespace corvanelle::testing
