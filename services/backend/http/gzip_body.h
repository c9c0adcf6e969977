#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The text as a gzip stream (RFC 1952) at the given zlib level (1 fastest ... 9 smallest).
// Throws std::runtime_error if zlib fails.
std::string GzipBody(std::string_view text, int level);

// Whether an Accept-Encoding header value accepts gzip (and does not refuse it with q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace tessellon
