#pragma once

#include <functional>
#include <string>

// Runs work and returns everything it printed on standard output, by the stream and by printf alike.
std::string captureStdout(const std::function<void()>& work);

// For death tests: from here on, standard output goes to standard error, where gtest matches it.
void sendStdoutToStderr();

// Expects statement to end the process with exit status 1 after printing text matching regex.
#define EXPECT_FAILS_WITH(statement, regex)                                                     \
    EXPECT_EXIT(                                                                                \
        {                                                                                       \
            sendStdoutToStderr();                                                               \
            statement;                                                                          \
        },                                                                                      \
        testing::ExitedWithCode(1), regex)
