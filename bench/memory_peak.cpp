// Peak memory of loading data.json, against the bare parse of the same file,
// each in a process of its own (scripts/bench-window runs both):
//
//   mf_memory_peak parse FOLDER   reads FOLDER/data.json and parses it
//   mf_memory_peak load FOLDER    loads it through the store into a Document
//                                 and makes the keys that a search asks for
//
// Prints the process's peak resident size (VmHWM) in kB; both modes are the
// same program, so what the libraries take is the same on both sides.
#include "core/document.h"
#include "core/safeio.h"
#include "core/store.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long peak_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mf_memory_peak parse|load FOLDER\n");
        return 2;
    }
    const mf::platform::Path folder = mf::platform::to_path(argv[2]);
    std::size_t people = 0;
    if (std::strcmp(argv[1], "parse") == 0) {
        const mf::Json doc = mf::Json::parse(mf::safeio::read_bytes(folder / "data.json"));
        people = doc["profiles"].size();
    } else {
        mf::store::set_data_dir(folder);
        mf::document::Document d;
        d.replace(mf::store::load_doc());
        d.search_positions("x");
        people = d.profiles().size();
    }
    std::printf("%ld %zu\n", peak_kb(), people);
    return 0;
}
