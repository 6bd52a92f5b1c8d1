// Rendering and checking arbitrary template text never crashes; the first
// line of the input is the template, the rest a value for every field.
#include "base/text.h"
#include "features/template/template.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = mf::text::sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto split = text.find('\x01');
    const std::string tmpl = text.substr(0, split);
    const std::string value = split == std::string::npos ? std::string("v") : text.substr(split + 1, 64);
    mf::Json people = mf::tpl::sample_profiles();
    people[1]["nickname"] = value;
    people[1]["otherLinks"] = mf::Json::array({{{"label", value}, {"url", value}}});
    const mf::tpl::Date day{std::chrono::year{2026}, std::chrono::month{9}, std::chrono::day{3}};
    for (const char* field : {"header", "block", "footer", "link_format"}) {
        mf::Json t = mf::tpl::default_template();
        t[field] = tmpl;
        (void)mf::tpl::render(people, t, day);
        (void)mf::tpl::check_template(t);
    }
    (void)mf::tpl::render(people, mf::Json(tmpl), day);
    (void)mf::tpl::stats_text(tmpl);
    return 0;
}
