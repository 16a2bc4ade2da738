/*
 * Writes test data to a file in binary mode, replacing what it held, and throws when the stream
 * reports a failure.
 */
#include "tests/support/TestFiles.h"

#include <fstream>
#include <stdexcept>

namespace corvanelle::testing {

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + file.string());
}

} // namespace corvanelle::testing
