#pragma once
// The template language: placeholders in braces, optional parts in square
// brackets, doubled brackets as escapes, lines that vanish when a value they
// use is empty. Also the built-in templates and the two sample people.
// Everything is a pure function of its arguments (and today's date).
#include "base/component.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mf::tpl {

inline constexpr std::string_view DEFAULT_LINK_FORMAT = "{label}: {url}";
inline constexpr std::string_view STANDARD_BLOCK =
    "{fullName}\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n";
inline constexpr int YOUTUBE_LIMIT = 5000;

inline const std::vector<std::string> PERSON_KEYS{
    "fullName", "nickname", "platform", "streamUrl", "xUrl", "xHandle", "youtubeHandle", "links", "index"};
inline const std::vector<std::string> GLOBAL_KEYS{"count", "names", "date"};
inline const std::vector<std::string> LINK_KEYS{"label", "url"};

using Date = std::chrono::year_month_day;

// Tokens of one line.
struct Token {
    enum Kind { Text, Ph, Group } kind = Text;
    std::string text;         // literal text (Text) or trimmed key (Ph)
    std::vector<Token> inner; // Group only; holds Text and Ph tokens
    bool operator==(const Token&) const = default;
};
namespace detail {
int find_close(std::string_view s, std::size_t start, char closer); // -1 when none
std::vector<Token> tokenize(std::string_view line, bool groups_allowed = true);
} // namespace detail

// Profiles: a JSON array of Profile maps. Template: a map, a bare text (used
// as the block), or null (the standard template). Today: absent means the
// machine's local date.
std::string render(const Json& profiles, const Json& tmpl, std::optional<Date> today = std::nullopt);
inline std::string render_output(const Json& profiles, const Json& tmpl,
                                 std::optional<Date> today = std::nullopt) {
    return render(profiles, tmpl, today);
}
// values: map from key to text. links: when given, lines that use {links} repeat per entry.
std::string render_text(std::string_view text, const Json& values,
                        const std::optional<std::vector<std::string>>& links = std::nullopt);
std::vector<std::string> link_list(const Json& profile, std::string_view link_format = DEFAULT_LINK_FORMAT);
std::string link_lines(const Json& profile, std::string_view link_format = DEFAULT_LINK_FORMAT);
Json person_values(const Json& profile, int index = 1, std::string_view link_format = DEFAULT_LINK_FORMAT);
Json global_values(const Json& profiles, std::optional<Date> today = std::nullopt);

struct Stats {
    std::size_t chars = 0;
    std::size_t lines = 0;
    int limit = YOUTUBE_LIMIT;
    bool over = false;
};
Stats stats(std::string_view text, int limit = YOUTUBE_LIMIT);
std::string stats_text(std::string_view text, int limit = YOUTUBE_LIMIT);

std::vector<std::string> tokens_in(std::string_view text);
std::vector<std::string> unknown_keys(std::string_view text, const std::vector<std::string>& allowed);
std::vector<std::string> unbalanced(std::string_view label, std::string_view text);
std::vector<std::string> check_template(const Json& tmpl);

std::string format_date(Date d); // "%Y/%m/%d"
Date local_today();

// Built-in templates and samples.
inline constexpr std::string_view DEFAULT_TEMPLATE_ID = "builtin.standard";
extern const Json BUILTIN; // the twelve templates, in order (do not modify)
extern const std::vector<std::string> BUILTIN_IDS;
using HelpRow = std::pair<std::string, std::string>;
extern const std::vector<HelpRow> PLACEHOLDER_HELP;
extern const std::vector<HelpRow> PLACEHOLDER_HELP_GLOBAL;
extern const std::vector<HelpRow> PLACEHOLDER_HELP_LINK;
// The names of the built-in templates that print a key, in their order.
std::vector<std::string> builtins_using(std::string_view key);
// A line for the placeholder help naming the built-ins that print it, for
// a placeholder whose use is easily mistaken; empty for the others.
std::string used_by_note(std::string_view placeholder);

Json all_builtins();
inline Json all_presets() {
    return all_builtins();
}
Json builtin_copy(std::string_view id); // null when there is none
Json default_template();
bool is_standard(const Json& tmpl);
std::string describe(const Json& tmpl);
Json sample_profiles();

// Named entry points for the output facade (module "features/template").
const Component& component();

} // namespace mf::tpl
