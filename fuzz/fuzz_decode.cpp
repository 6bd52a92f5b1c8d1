// The decodings of a text file: always valid UTF-8, never a crash.
#include "base/text.h"
#include "core/safeio.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string out = mf::safeio::decode_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!mf::text::is_valid_utf8(out))
        std::abort();
    (void)mf::text::fold(out);
    (void)mf::text::trim(out);
    return 0;
}
