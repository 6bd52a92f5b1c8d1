// Takes the single-instance lock of a data folder in a process of its own:
// lock_holder <folder>. Prints "locked" or "refused"; a holder keeps the
// lock until its standard input reaches a line or its end.
#include "core/platform/platform.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto file = mf::platform::to_path(argv[1]) / ".lock";
    const bool locked = mf::platform::try_lock_instance(file);
    std::cout << (locked ? "locked" : "refused") << std::endl;
    if (locked) {
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}
