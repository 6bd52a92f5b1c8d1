#pragma once
// Errors of the storage layer, with messages in the program's own words.
#include <stdexcept>
#include <string>
namespace mf {

// Why a file operation (and so a save) failed, as far as the system says:
// what the window offers next depends on it (trying again by itself while
// another program holds the file, say).
enum class SaveProblem {
    Other,
    HeldByOtherProgram, // a sharing violation or a lock: it goes away by itself
    NoPermission,
    NoSpace,
    ReadOnlyMedium,
    FolderInTheWay, // a folder stands where the file belongs
    NotAFile,       // a named pipe, a device
    MissingFolder,  // data.json links into a folder that is not there (a drive not mounted)
    TooLarge,       // the Document is over the limit that a load reads
    Refused,        // the store refuses every save (read-only run)
};

struct AccessError : std::runtime_error {
    explicit AccessError(const std::string& what, SaveProblem why = SaveProblem::Other)
        : std::runtime_error(what), problem(why) {}
    SaveProblem problem;
}; // the OS refused or failed a file operation
struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
}; // the content cannot be used (too large, not JSON)
struct SaveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
    SaveProblem problem = SaveProblem::Refused;
};
struct SaveFailed : std::runtime_error {
    explicit SaveFailed(const std::string& what, SaveProblem why = SaveProblem::Other)
        : std::runtime_error(what), problem(why) {}
    SaveProblem problem;
};
} // namespace mf
