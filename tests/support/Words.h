#pragma once

// Small helpers on the words given to a program and the text it prints, shared by the program tests and
// the allocation sweep.

#include <cstddef>
#include <string>
#include <vector>

// The words as exec takes them: a pointer to each, then a null pointer. The words must outlive the pointers.
inline std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The last line of a program's output, with its line end.
inline std::string lastLine(const std::string& text) {
    const std::size_t end = text.size() >= 2 ? text.size() - 2 : 0;
    const std::size_t previous = text.rfind('\n', end);
    return previous == std::string::npos ? text : text.substr(previous + 1);
}

// How often part stands in the text, counted from the start without overlaps.
inline std::size_t timesFound(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}
