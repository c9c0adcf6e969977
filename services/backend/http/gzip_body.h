#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessellon {

// The text as a gzip stream (RFC 1952) at the given zlib level (1 fastest ... 9 smallest).
// Throws std::runtime_error if zlib fails.
std::string GzipBody(std::string_view text, int level);

// A piece of text compressed on its own: raw deflate that ends on a byte boundary without
// closing the stream, so that pieces compressed apart (and kept) join into one gzip stream.
struct GzipPiece {
    std::string deflated;
    std::uint32_t crc = 0;  // CRC-32 of the text
    std::size_t length = 0;
};

// Throws std::runtime_error if zlib fails.
GzipPiece CompressPiece(std::string_view text, int level);

// One gzip stream (RFC 1952) of the pieces' texts one after another: their compressed bytes
// are copied, never compressed again.
std::string JoinGzipPieces(std::span<const GzipPiece* const> pieces);

// Whether an Accept-Encoding header value accepts gzip (and does not refuse it with q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace tessellon
