// Thrown when a resource of the plug-in library is missing.
#pragma once

#include <stdexcept>

class EResource : public std::runtime_error {
public:
    EResource() : std::runtime_error("Resource not found") {}
};
