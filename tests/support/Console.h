#pragma once

#include <functional>
#include <string>

// Runs work and returns everything it printed on standard output, by the stream and by printf alike.
std::string captureStdout(const std::function<void()>& work);
