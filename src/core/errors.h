#pragma once
// Errors of the storage layer, with messages in the program's own words.
#include <stdexcept>
#include <string>
namespace mf {
struct AccessError : std::runtime_error {
    using std::runtime_error::runtime_error;
}; // the OS refused or failed a file operation
struct ContentError : std::runtime_error {
    using std::runtime_error::runtime_error;
}; // the content cannot be used (too large, not JSON)
struct SaveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct SaveFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace mf
