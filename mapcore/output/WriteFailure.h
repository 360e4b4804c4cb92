#pragma once

// What a writer does when its file cannot be created or written: end the run with exit status 1, or
// print the message and let the run go on.
enum class WriteFailure { EndsRun, Reported };
