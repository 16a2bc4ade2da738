/*
 * Builds XML plist bytes around a body, and loads fixture files from the folder that the
 * CORVANELLE_FIXTURES_DIR macro names.
 */
#include "tests/support/store/PlistFixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvanelle::testing {

Bytes xmlPlistDocument(std::string_view body) {
    return std::string(xmlPlistHeader) + std::string(body) + "</plist>\n";
}

Bytes readPlistFixture(const std::string& name) {
    const std::string path = std::string(CORVANELLE_FIXTURES_DIR) + "/plist/" + name;
    // Binary mode, so line endings and binary plist bytes arrive unchanged.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read fixture " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace corvanelle::testing
