/*
 * Builds HTML as plain strings: HtmlEscape makes text fit to be put into markup, and HtmlPage sets
 * a title and a body in a fixed frame with a little CSS.
 */
#include "services/backend/http/html_page.h"

namespace tessellon {

// Works in one pass, so the "&" of an entity it has written is not escaped again. Calling it twice
// on a text would do that, and the reader would see the entity itself.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlPage(std::string_view title, std::string_view body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    page += title;
    page +=
        "</title><style>body{font-family:sans-serif;max-width:40em;margin:2em auto;"
        "padding:0 1em}li{margin:.4em 0}</style></head><body>\n";
    page += body;
    page += "\n</body></html>\n";
    return page;
}

}  // namespace tessellon
