// Saves generation after generation until it is killed; acknowledges each
// finished save on standard output.
#include "core/store.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    long long gen = argc > 1 ? std::stoll(argv[1]) : 0;
    for (;; ++gen) {
        mf::Json doc = mf::store::load_doc();
        doc["profiles"] = mf::Json::array({{{"id", "p"}, {"fullName", std::to_string(gen)}}});
        mf::store::save_doc(doc);
        std::printf("ack %lld\n", gen);
        std::fflush(stdout);
    }
}
