#pragma once

#include <stdexcept>

namespace tessellon {

// A failure of the database: connection lost, constraint broken, disk full. The message names
// the statement and the database's own text; it never carries bound values.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessellon
