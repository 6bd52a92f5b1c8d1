#pragma once
// Profiles: the records with their normalisation and identifiers, search,
// sorting and duplicate detection, and the output facade through which the
// rest of the program reaches the optional text-generation components.
#include "base/component.h"
#include "base/json.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mf::model {

// ---- Profile records ---------------------------------------------------

inline const std::vector<std::string> CORE_KEYS{"id",        "fullName", "nickname",  "platform",
                                                "streamUrl", "xUrl",     "otherLinks"};
// Core text field -> source keys, in the order they are tried.
namespace detail {
const std::vector<std::pair<std::string, std::vector<std::string>>>& aliases();
} // namespace detail
extern const std::vector<std::string> PROFILE_HINT_KEYS;
namespace detail {
inline constexpr std::string_view ID_CHARS = "0123456789abcdefghijklmnopqrstuvwxyz";
} // namespace detail

using IdSet = std::set<std::string, std::less<>>;

namespace detail {
std::string text(const Json& v);
bool is_empty_value(const Json& v); // null, "", 0, false, [] or {}
std::string pick(const Json& map, std::string_view field);
} // namespace detail

std::string new_id(const IdSet& in_use, std::string_view prefix = "p");
std::string new_id(const std::vector<std::string>& in_use, std::string_view prefix = "p");
// Each normaliser also takes a value that is let go: its parts then move
// into the result (a record already in shape is kept as it is) instead of
// being copied, with the same result.
Json normalize_link(const Json& raw);
Json normalize_link(Json&& raw);
Json normalize_links(const Json& raw);
Json normalize_links(Json&& raw);
Json normalize_profile(const Json& raw, const IdSet& in_use = {});
Json normalize_profile(Json&& raw, const IdSet& in_use = {});
bool is_empty(const Json& profile);
Json normalize_profiles(const Json& raw, std::vector<std::string>* warnings = nullptr);
Json normalize_profiles(Json&& raw, std::vector<std::string>* warnings = nullptr);
// The same one record at a time: `each` gets every kept profile, in order,
// and may take it; the warnings come at the end.
void normalize_profiles_each(const Json& raw, const std::function<void(Json&)>& each,
                             std::vector<std::string>* warnings = nullptr);
Json make_profile(std::string_view full_name, std::string_view nickname = "",
                  std::string_view platform = "YouTube", std::string_view stream_url = "",
                  std::string_view x_url = "", const Json& other_links = Json::array(),
                  std::string_view profile_id = "");
// A person's reading (hiragana or katakana), an optional key after the core
// ones: the name order and the search use it when it is there.
inline constexpr std::string_view READING_KEY = "reading";
// Other names of the reading in imported records and CSV columns. ("よみ"
// stays a name of the nickname: older files rely on it.)
inline constexpr std::array<std::string_view, 4> READING_ALIASES = {"ふりがな", "フリガナ", "よみがな",
                                                                    "furigana"};
void set_reading(Json& profile, std::string_view reading); // empty removes it
std::string profile_reading(const Json& profile);
std::vector<std::string> validate(const Json& profile);
const Json* find(const Json& profiles, std::string_view id);
std::string display_name(const Json& profile);
std::string summary_line(const Json& profile);

// ---- Search, sort and duplicates ---------------------------------------

// The comparison form: trimmed, NFKC, full case folding. Folded forms are
// remembered per thread, keyed by the text they fold.
namespace detail {
const std::string& fold(std::string_view s);
std::string fold(const Json& v);
inline const std::string& fold(const std::string& s) {
    return detail::fold(std::string_view(s));
}
inline const std::string& fold(const char* s) {
    return detail::fold(std::string_view(s));
}
char32_t kata(char32_t c); // katakana -> hiragana for U+30A1..U+30F6, others unchanged
} // namespace detail

struct SortMode {
    std::string key;
    std::string label;
};
inline const std::vector<SortMode> SORT_MODES{
    {"name", "五十音順"}, {"created", "登録順"}, {"recent", "新しい順"}};
struct DupField {
    std::string field;
    std::string reason;
};
namespace detail {
const std::vector<DupField>& dup_fields();
} // namespace detail

bool matches(const Json& profile, std::string_view folded_query);
Json search(const Json& profiles, std::string_view query);
Json match_nickname_exact(const Json& profiles, std::string_view query);
std::pair<std::string, std::string> sort_key(const Json& profile_or_name);
Json sorted_profiles(const Json& profiles, std::string_view mode = "name");

// (field, folded value) -> positions in the list, in list order. Holds
// positions only; the list it was built from must be passed along with it.
struct DuplicateIndex {
    std::unordered_map<std::string, std::vector<std::size_t>> entries; // key: field '\0' value
    static std::string key(std::string_view field, std::string_view value);
};
struct DuplicateHit {
    std::size_t position; // in the list searched
    const Json* other;    // points into that list
    std::string reason;
};
DuplicateIndex duplicate_index(const Json& profiles);
namespace detail {
std::vector<DuplicateHit> scan_duplicates(const Json& profile, const Json& profiles,
                                          std::string_view leave_out);
} // namespace detail
std::vector<DuplicateHit> duplicate_hits(const Json& profile, const Json& profiles,
                                         std::string_view leave_out = "",
                                         const DuplicateIndex* index = nullptr);

// The search, sort and duplicate keys of one list of profiles, computed once
// per profile and kept beside the list, with the tables built from them: the
// duplicate index and the first position of each id. Answers the operations
// above with positions in the list instead of copies, with the same results.
// The owner of the list keeps it in step: `append` and `replace` for a single
// profile, `erase` for removals, `build` for anything else.
class ProfileIndex {
public:
    // From this many profiles on, build makes their keys in a few threads.
    static constexpr std::size_t PARALLEL_KEYS_FROM = 4096;
    void build(const Json& profiles);
    void append(const Json& profile);                        // added at the end of the list
    void replace(std::size_t position, const Json& profile); // the same id in the same place
    void erase(const std::vector<std::size_t>& positions);   // ascending, each once
    void clear();
    std::size_t size() const { return keys_.size(); }

    // `search` and `match_nickname_exact`, as positions in list order.
    std::vector<std::size_t> search(std::string_view query) const;
    std::vector<std::size_t> match_nickname_exact(std::string_view query) const;
    // Positions in the order `sorted_profiles` gives the same profiles; the
    // positions given must be ascending (list order), as the two above give.
    // The order of everyone by name is made once and kept until the next
    // change, so that sorting all of them, or some of them once all were
    // sorted, compares no texts; the index is not for two threads at once.
    std::vector<std::size_t> sorted(std::vector<std::size_t> positions, std::string_view mode = "name") const;
    std::vector<std::size_t> all_sorted(std::string_view mode = "name") const;
    // The first position of a profile with this id.
    std::optional<std::size_t> position_of(std::string_view id) const;
    const std::string& id_at(std::size_t position) const { return keys_[position].id; }
    // What position_of gives for the id of the profile at `position`: the
    // first profile with that id, which is itself unless an earlier one
    // shares it. One look into a list, no table.
    std::size_t first_with_id_at(std::size_t position) const { return keys_[position].first; }
    // `duplicate_hits` of the profile at `position` in `profiles`, the list
    // this index was built from.
    std::vector<DuplicateHit> duplicate_hits(std::size_t position, const Json& profiles,
                                             std::string_view leave_out) const;
    // The reason of the first of those hits, or empty when there is none;
    // without building the list of hits.
    std::string first_duplicate_reason(std::size_t position, std::string_view leave_out) const;

private:
    struct Keys {
        std::array<std::string, 4> dup; // folded, in the order of the duplicate fields
        std::string name;               // fullName as text, and its reading
        std::string reading;            // the profile's own reading when it has one
        std::string reading_found;      // that reading folded, in hiragana, for the search
        std::string id;                 // as text; an absent id is empty
        bool id_is_text = false;
        std::size_t first = 0; // the first position with this id
    };
    static Keys keys_of(const Json& profile);
    static std::string table_key(std::size_t field, std::string_view value);
    void enter(std::size_t position);
    void rebuild_tables();
    bool left_out(std::size_t position, std::string_view leave_out) const;
    bool name_before(std::size_t a, std::size_t b) const;
    const std::vector<std::size_t>& name_order() const;
    void forget_order() const;

    std::vector<Keys> keys_;
    // Every position in name order, and the place of each position in it;
    // empty until first asked for and after each change.
    mutable std::vector<std::size_t> name_order_;
    mutable std::vector<std::size_t> name_rank_;
    std::unordered_map<std::string, std::vector<std::size_t>> dup_; // key: field number, value
    std::unordered_map<std::string, std::size_t> ids_;
};

// ---- Output facade -----------------------------------------------------

inline constexpr std::string_view STANDARD_BLOCK =
    "{fullName}\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n";
namespace detail {
const std::vector<std::string>& fallback_platforms();
const std::vector<std::pair<std::string, std::string>>& fallback_hosts();
const Json& fallback_template();
} // namespace detail

enum class Kind { Any, Text, List, Map };

// Where a template's text is pasted. Each site measures a text its own way;
// a template without the key (every older one) is a YouTube description.
enum class Site { YouTube, X, Bluesky };
inline constexpr std::string_view TARGET_KEY = "target";
Site site_of(const Json& tmpl);
std::string_view site_key(Site site);     // "youtube", "x", "bluesky"
Site site_from_key(std::string_view key); // anything unknown is YouTube
struct SiteChoice {
    Site site;
    std::string label;
};
const std::vector<SiteChoice>& SITES();

// What a site refuses or ignores in a text, found before it is pasted.
struct PasteWarning {
    enum Kind { AngleBrackets, TooManyHashtags, InvalidChars } kind;
    std::string text;
};
inline constexpr std::size_t YOUTUBE_HASHTAG_LIMIT = 15;
std::vector<PasteWarning> paste_warnings(std::string_view text, Site site);
std::size_t hashtag_count(std::string_view text);
// The text with "<" and ">" in their full-width forms, which YouTube takes.
std::string youtube_safe(std::string_view text);

// The facade over one pair of components; either may be absent (null). The
// pointers must outlive the facade.
class Facade {
public:
    Facade(const Component* template_component, const Component* platform_component);

    std::optional<Json> call(const Component* component, std::initializer_list<std::string_view> names,
                             const Json& args, Kind wanted);
    void note_fallback(const std::string& note);

    std::string render_output(const Json& profiles, const Json& tmpl = nullptr);
    // The same, taking the list over instead of copying it.
    std::string render_output(Json&& profiles, const Json& tmpl = nullptr);
    std::string output_stats(std::string_view text);
    // The count as the site measures it; X and Bluesky need the template
    // component, without which the text is counted in characters.
    std::string output_stats(std::string_view text, Site site);
    bool over_limit(std::string_view text, Site site);
    Json builtin_templates();
    std::string normalize_url(const Json& value);
    std::string label_for(const Json& value);
    std::string suggest_field(const Json& value);
    std::vector<std::string> fallback_notes() const {
        const std::lock_guard<std::mutex> hold(notes_lock_);
        return notes_;
    }

    const Json& platforms() const { return platforms_; }
    const Json& default_template() const { return default_template_; }
    const Component* template_component() const { return tpl_; }
    const Component* platform_component() const { return plat_; }

private:
    Json load_default_template();
    std::optional<std::string> plat_text(std::string_view entry, const std::string& arg);

    const Component* tpl_;
    const Component* plat_;
    // The window renders away from its own thread too.
    mutable std::mutex notes_lock_;
    std::vector<std::string> notes_;
    Json platforms_;
    Json default_template_;
};

// The simpler language the facade falls back to.
namespace detail {
std::string fill(std::string_view text, const Json& values);
std::string fallback_render(const Json& profiles, const Json& tmpl);
std::string fallback_host(std::string_view text);
} // namespace detail

// The components this build holds (null when left out of the build).
const Component* builtin_template_component();
const Component* builtin_platform_component();

// The program-wide facade, made with the build's components on first use
// in any thread.
Facade& facade();
// The same, kept alive for work in another thread even if the components
// are replaced meanwhile.
std::shared_ptr<Facade> shared_facade();
// Replaces the program-wide facade (tests install absent or faulty
// components); only while no other thread uses it.
void set_components(const Component* template_component, const Component* platform_component);

std::string render_output(const Json& profiles, const Json& tmpl = nullptr);
std::string output_stats(std::string_view text);
std::string output_stats(std::string_view text, Site site);
bool over_limit(std::string_view text, Site site);
// The site's limit for a description, in characters (code points).
inline constexpr std::size_t OUTPUT_LIMIT = 5000;
bool over_limit(std::string_view text);
Json builtin_templates();
std::string normalize_url(const Json& value);
std::string label_for(const Json& value);
std::string suggest_field(const Json& value);
std::vector<std::string> fallback_notes();
const Json& platform_list();
const Json& default_template();

} // namespace mf::model
