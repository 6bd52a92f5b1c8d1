// Takes the single-instance lock of a data folder in a process of its own:
// lock_holder <folder>. Prints "locked" or "refused"; a holder keeps the
// lock until its standard input reaches a line or its end.
#include "base/text.h"
#include "core/platform/platform.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // The folder from Qt's arguments: on Windows the narrow argv holds the
    // ANSI code page, which cannot carry every folder name.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return 2;
    const auto file = mf::platform::to_path(mf::text::us(args[1])) / ".lock";
    const bool locked = mf::platform::try_lock_instance(file);
    std::cout << (locked ? "locked" : "refused") << std::endl;
    if (locked) {
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}
