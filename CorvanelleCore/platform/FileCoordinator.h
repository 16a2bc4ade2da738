#pragma once

#include <filesystem>
#include <functional>

namespace corvanelle {

enum class CoordinationIntent { replacing, deleting };

// Coordinates one write or delete with the platform's other file presenters.
class FileCoordinator {
public:
    virtual ~FileCoordinator() = default;

    // Runs `body` on the location the platform hands over once other presenters let go;
    // the body's error passes through, else the coordinator's own error is thrown.
    virtual void coordinate(const std::filesystem::path& file, CoordinationIntent intent,
                            const std::function<void(const std::filesystem::path&)>& body) const = 0;
};

// The platform's coordinator.
const FileCoordinator& systemFileCoordinator();

} // namespace corvanelle
