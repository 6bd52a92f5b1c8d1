#pragma once
// Cleaning of pasted links and recognition of the service they belong to.
// A fixed rules table and pure functions; nothing here fails or throws.
#include "base/component.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mf::platforms {

inline constexpr std::string_view KIND_STREAM = "stream";
inline constexpr std::string_view KIND_X = "x";
inline constexpr std::string_view KIND_SOCIAL = "social";
inline constexpr std::string_view KIND_OTHER = "other";

struct Service {
    std::string name;
    std::string kind;
    bool operator==(const Service&) const = default;
};

struct Rule {
    std::vector<std::string> suffixes; // lower case, no leading dot
    std::string name;
    std::string kind;
};

// Ordered: the first row with a matching suffix wins.
extern const std::vector<Rule> RULES;
inline const std::set<std::string> TRACKING_PARAMS{
    "si",      "igsh",    "gclid",    "fbclid",     "igshid",     "utm_id",      "feature",
    "ref_src", "ref_url", "utm_term", "utm_medium", "utm_source", "utm_content", "utm_campaign"};
// On X "s" and "t" only say how a post was shared; elsewhere "t" is a time stamp.
inline const std::set<std::string> TRACKING_PARAMS_X{"s", "t"};

std::string normalize_url(std::string_view url);
std::optional<Service> detect(std::string_view url);
std::string detect_platform(std::string_view url);
std::string label_for(std::string_view url);
std::string suggest_field(std::string_view url);
std::vector<std::string> stream_platforms();
std::string handle_of(std::string_view url);
// "@name" of a YouTube channel link written with its handle
// (youtube.com/@name, also with a page after it); empty for any other link.
std::string youtube_handle_of(std::string_view url);

// Helpers of the algorithms, exposed for tests.
struct UrlParts {
    std::string scheme;         // empty when there is none
    bool has_authority = false; // "//" followed the scheme
    std::string authority;
    std::string path;
    bool has_query = false;
    std::string query;
    bool has_fragment = false;
    std::string fragment;
};
namespace detail {
std::optional<UrlParts> split_url(std::string_view url); // nothing when splitting fails
std::string host_of(std::string_view url);
bool matches(std::string_view host, std::string_view suffix);
bool has_scheme(std::string_view head);
bool looks_like_host(std::string_view text);
} // namespace detail

// Named entry points for the output facade (module "features/platforms").
const Component& component();

} // namespace mf::platforms
