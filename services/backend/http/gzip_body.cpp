/*
 * Compresses text with zlib in two ways and tells from a request header whether the client takes
 * gzip. GzipBody makes a complete gzip stream in one go. CompressPiece leaves out header, trailer
 * and end mark and records the text's CRC and length; JoinGzipPieces puts such pieces between one
 * header and one trailer, working out the checksum of the whole from those records without the
 * text.
 */
#include "services/backend/http/gzip_body.h"

#include <zlib.h>

#include <cctype>
#include <stdexcept>

namespace tessellon {

std::string GzipBody(std::string_view text, int level) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib: deflateInit2 failed");
    }
    std::string out;
    // deflateBound gives the most the output can take, so one deflate call with Z_FINISH can reach
    // Z_STREAM_END and no loop is needed.
    out.resize(deflateBound(&stream, static_cast<uLong>(text.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("zlib: deflate failed");
    }
    out.resize(written);
    return out;
}

GzipPiece CompressPiece(std::string_view text, int level) {
    z_stream stream{};
    // Negative window bits: raw deflate, no header or trailer of its own.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib: deflateInit2 failed");
    }
    GzipPiece piece;
    // The sync flush adds an empty stored block of 5 bytes, which ends the piece on a byte.
    piece.deflated.resize(deflateBound(&stream, static_cast<uLong>(text.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(piece.deflated.data());
    stream.avail_out = static_cast<uInt>(piece.deflated.size());
    const int rc = deflate(&stream, Z_SYNC_FLUSH);
    const std::size_t written = stream.total_out;
    // A flush that fills the output to the last byte may have more to write, so room must be left
    // over for the piece to count as complete.
    const bool complete = stream.avail_in == 0 && stream.avail_out > 0;
    deflateEnd(&stream);
    if (rc != Z_OK || !complete) {
        throw std::runtime_error("zlib: deflate failed");
    }
    piece.deflated.resize(written);
    // Taken over the uncompressed text, as the gzip trailer wants it.
    piece.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    piece.length = text.size();
    return piece;
}

std::string JoinGzipPieces(std::span<const GzipPiece* const> pieces) {
    // Header: magic, deflate, no flags, no time, fastest compression, Unix.
    static constexpr unsigned char Header[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 3};
    // A final empty block with fixed codes closes the deflate stream.
    static constexpr unsigned char FinalBlock[] = {0x03, 0x00};
    // The 8 bytes are the trailer: 4 of CRC and 4 of length. With no pieces the result is 20
    // bytes, a valid stream of an empty text.
    std::size_t size = sizeof Header + sizeof FinalBlock + 8;
    for (const GzipPiece* piece : pieces) {
        size += piece->deflated.size();
    }
    std::string out;
    out.reserve(size);
    out.append(reinterpret_cast<const char*>(Header), sizeof Header);
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t length = 0;
    for (const GzipPiece* piece : pieces) {
        out += piece->deflated;
        // crc32_combine needs the length of the second text to move the first CRC past it, and the
        // order counts: it must be the order in which the bytes are appended.
        crc = crc32_combine(crc, piece->crc, static_cast<z_off_t>(piece->length));
        length += piece->length;
    }
    out.append(reinterpret_cast<const char*>(FinalBlock), sizeof FinalBlock);
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    const auto appendLittleEndian = [&out](std::uint64_t value) {
        for (int i = 0; i < 4; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    appendLittleEndian(crc);
    appendLittleEndian(length & 0xffffffffu);  // the length modulo 2^32, as gzip keeps it
    return out;
}

// Goes through the comma-separated items and returns true at the first "gzip" or "*" that is not
// refused: "br, gzip;q=0.5" accepts, "gzip;q=0" and an empty header do not.
bool AcceptsGzip(std::string_view header) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view item = header.substr(start, end - start);
        start = end + 1;
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        const std::size_t semicolon = item.find(';');
        std::string_view coding = item.substr(0, semicolon);
        while (!coding.empty() && coding.back() == ' ') {
            coding.remove_suffix(1);
        }
        if (coding != "gzip" && coding != "*") {
            continue;
        }
        if (semicolon == std::string_view::npos) {
            return true;
        }
        std::string_view parameter = item.substr(semicolon + 1);
        while (!parameter.empty() && parameter.front() == ' ') {
            parameter.remove_prefix(1);
        }
        // q=0, q=0.0, q=0.00 ... refuse it; any other weight accepts.
        if (parameter.rfind("q=", 0) == 0) {
            parameter.remove_prefix(2);
            // The weight is not parsed as a number: one made up of zeros, dots and spaces counts
            // as zero, so "0.00" refuses and "0.01" accepts.
            bool zero = !parameter.empty();
            for (char c : parameter) {
                if (c != '0' && c != '.' && c != ' ') {
                    zero = false;
                }
            }
            if (zero) {
                continue;
            }
        }
        return true;
    }
    return false;
}

}  // namespace tessellon
