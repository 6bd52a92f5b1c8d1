// decode_json + normalize_doc + the writer: never crashes, and writing is a
// fixed point (parse, write, parse, write gives the same text).
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = (mf::model::set_components(nullptr, nullptr), true);
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    mf::Json value;
    try {
        value = mf::doc_schema::decode_json(text);
    } catch (const mf::ContentError&) {
        return 0;
    }
    std::vector<std::string> warnings;
    const mf::Json doc = mf::doc_schema::normalize_doc(value, &warnings);
    const std::string first = mf::doc_schema::dump_doc(doc);
    const mf::Json again = mf::doc_schema::normalize_doc(mf::doc_schema::decode_json(first));
    const std::string second = mf::doc_schema::dump_doc(again);
    if (first != second)
        std::abort();
    return 0;
}
