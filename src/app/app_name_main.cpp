// Identity query: prints EXE_NAME without an argument, or the value of one
// identity key followed by a line break; an unknown key prints nothing and
// fails.
#include "app/app_name.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fwrite(mf::identity::EXE_NAME.data(), 1, mf::identity::EXE_NAME.size(), stdout);
        return EXIT_SUCCESS;
    }
    const auto value = mf::app::identity_value(argv[1]);
    if (!value)
        return EXIT_FAILURE;
    std::fwrite(value->data(), 1, value->size(), stdout);
    std::fputc('\n', stdout);
    return EXIT_SUCCESS;
}
