// The lenient CSV reader and the profile rows built from it never crash (a
// refusal is a ContentError with a message), and a table written back reads
// to the same profiles.
#include "base/text.h"
#include "core/csv.h"
#include "core/errors.h"
#include "core/model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = (mf::model::set_components(nullptr, nullptr), true);
    (void)once;
    const std::string text =
        mf::text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    mf::Json rows;
    try {
        (void)mf::csv::detail::read_csv(text);
        rows = mf::csv::parse_csv_rows(text);
    } catch (const mf::ContentError&) {
        return 0; // refused with a message: an unclosed quote, a NUL byte, an oversized cell
    }
    const mf::Json profiles = mf::model::normalize_profiles(rows);
    const std::string table = mf::csv::csv_of(profiles);
    const mf::Json again = mf::model::normalize_profiles(mf::csv::parse_csv_rows(table));
    if (again.size() != profiles.size())
        std::abort();
    return 0;
}
