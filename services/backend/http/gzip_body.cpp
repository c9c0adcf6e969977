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
