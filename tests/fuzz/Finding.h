#pragma once

#include <cstdlib>
#include <iostream>

// A broken expectation ends the run on an abort, which libFuzzer reports as a crash and keeps the
// input of.
inline void requireThat(bool holds, const char* expectation) {
    if (holds) return;
    std::cerr << "fuzz finding: expected " << expectation << std::endl;
    std::abort();
}
