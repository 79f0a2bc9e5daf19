#pragma once

#include <stdexcept>
#include <string>

// Every failure of the conversion: one sentence that tells the user what went
// wrong, without the program's name (the caller adds that).
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& message) : std::runtime_error(message) {}
};
