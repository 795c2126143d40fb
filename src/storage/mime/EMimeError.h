#pragma once

#include <stdexcept>

// A stored-file message that cannot be written or read as asked.
class EMimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
