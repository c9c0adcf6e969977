#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// Escapes text for HTML element content and double-quoted attribute values.
std::string HtmlEscape(std::string_view text);

// A complete small page; title and body are trusted HTML (escape what goes into them).
std::string HtmlPage(std::string_view title, std::string_view body);

}  // namespace tessellon
