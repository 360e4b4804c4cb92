#pragma once

#include <string>
#include <vector>

// The value of attribute key (e.g. "x") of every marker element of a marker file, in file order.
inline std::vector<std::string> markerAttribute(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    const std::string pattern = " " + key + "=\"";
    for (std::size_t at = text.find("<marker "); at != std::string::npos; at = text.find("<marker ", at + 1)) {
        const std::size_t end = text.find("/>", at);
        const std::size_t start = text.find(pattern, at);
        if (start == std::string::npos || start > end) continue;
        const std::size_t first = start + pattern.size();
        values.push_back(text.substr(first, text.find('"', first) - first));
    }
    return values;
}
