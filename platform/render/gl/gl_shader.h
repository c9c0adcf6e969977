#pragma once

#include <string>

namespace tessellon::gl {

// Compiles and links a vertex + fragment program; 0 with the compiler's log in `error`.
unsigned int LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace tessellon::gl
