#include "mapcore/Failure.h"

#include <cstdlib>
#include <iostream>

void exitWithError(const std::string& message) {
    std::cout << message << std::endl;
    std::exit(1);
}
