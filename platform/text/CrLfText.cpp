/*
 * Splits the text at each LF, drops one CR right before it and joins the lines with CR LF, adding
 * nothing before the first line: "a\r\nb\n" becomes "a\r\nb", and empty text stays empty.
 */
#include "platform/text/CrLfText.h"

namespace kalvoris {

std::string JoinLinesWithCrLf(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::size_t lineEnd = stop > at && text[stop - 1] == '\r' ? stop - 1 : stop;
        if (at > 0)
            joined += "\r\n";
        joined.append(text, at, lineEnd - at);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return joined;
}

} // namespace kalvoris
