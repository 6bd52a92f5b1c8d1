// Finding a list of people in pasted text never crashes.
#include "base/text.h"
#include "core/import_data.h"
#include "core/model.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = (mf::model::set_components(nullptr, nullptr), true);
    (void)once;
    const std::string text = mf::text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const mf::Json found = mf::import_data::extract_profiles(text);
    (void)found.dump();
    return 0;
}
