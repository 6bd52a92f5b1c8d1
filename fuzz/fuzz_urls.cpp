// Link cleanup and recognition on arbitrary text.
#include "base/text.h"
#include "features/platforms/platforms.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = mf::platforms::normalize_url(in);
    if (!mf::text::is_valid_utf8(cleaned))
        std::abort();
    (void)mf::platforms::detect(in);
    (void)mf::platforms::suggest_field(in);
    (void)mf::platforms::handle_of(in);
    (void)mf::platforms::normalize_url(cleaned);
    return 0;
}
