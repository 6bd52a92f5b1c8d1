#pragma once
// Small helpers of the tests that handle files and JSON: whole files in and
// out, JSON from a literal, and one line of JSON for messages.
#include "base/json.h"
#include "base/text.h"
#include "core/platform/platform.h"

#include <QByteArray>
#include <QString>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace mf::test {

inline void put(const platform::Path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string get(const platform::Path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline Json J(const QString& s) {
    return Json::parse(text::us(s));
}
inline Json J(const char* s) {
    return Json::parse(s);
}
// One line of JSON, broken UTF-8 shown replaced, for comparing in messages.
inline QString dumpq(const Json& j) {
    return text::qs(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}
inline std::string bytes_of(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace mf::test
