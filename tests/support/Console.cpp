/*
 * Points standard output at a temporary file while work runs, then restores the saved descriptor
 * and returns the file's text; flushing both stream layers keeps other output out.
 */
#include "tests/support/Console.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tests/support/TestMaps.h"

std::string captureStdout(const std::function<void()>& work) {
    TempDir dir;
    const std::string file = dir.file("stdout");
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    // When the file cannot be opened, returns empty without running work.
    if (!std::freopen(file.c_str(), "w", stdout)) return {};
    work();
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readWholeFile(file);
}

void sendStdoutToStderr() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}
