// The output facade: forwards to the text-generation components by name and
// answers with its own simpler rules when one is absent, lacks the entry,
// fails or answers with the wrong kind of value.
#include "base/text.h"
#include "core/model.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace mf::model {

// Renders profiles through a template and answers related questions about length, links, sites and
// templates. Facade::call tries component entries in order of preference and passes on the first
// result of the wanted kind; when none comes, the caller falls back to the rules in the detail
// functions. The constructor fetches the platform list and the default template once, and later
// calls reuse them. The free functions forward to one shared Facade, made on first use and swapped
// by set_components. The checks before pasting look only at the text and the site and ask no
// component.
const std::vector<std::string>& detail::fallback_platforms() {
    static const std::vector<std::string> names = {"YouTube",    "Twitch",   "ニコニコ生放送",
                                                   "ツイキャス", "TikTok",   "Kick",
                                                   "OPENREC",    "ふわっち", "bilibili"};
    return names;
}

// label_for takes the first entry whose suffix fits, so a more specific host would have to stand
// before a general one.
const std::vector<std::pair<std::string, std::string>>& detail::fallback_hosts() {
    static const std::vector<std::pair<std::string, std::string>> hosts = {
        {"youtube.com", "YouTube"},
        {"youtu.be", "YouTube"},
        {"twitch.tv", "Twitch"},
        {"live.nicovideo.jp", "ニコニコ生放送"},
        {"twitcasting.tv", "ツイキャス"},
        {"tiktok.com", "TikTok"},
        {"kick.com", "Kick"},
        {"openrec.tv", "OPENREC"},
        {"x.com", "X"},
        {"twitter.com", "X"},
    };
    return hosts;
}

// The id must not be empty, since builtin_templates passes over records without one. "body" is
// left out here; load_default_template adds it from "block".
const Json& detail::fallback_template() {
    static const Json t = {{"id", "builtin.standard"},
                           {"name", "標準"},
                           {"header", ""},
                           {"block", std::string(STANDARD_BLOCK)},
                           {"footer", ""},
                           {"link_format", "{label}: {url}"}};
    return t;
}

namespace {

bool is_kind(const Json& v, Kind k) {
    switch (k) {
    case Kind::Text:
        return v.is_string();
    case Kind::List:
        return v.is_array();
    case Kind::Map:
        return v.is_object();
    case Kind::Any:
        break;
    }
    return true;
}

std::string module_dotted(const Component& c) {
    std::string m = c.module;
    for (char& ch : m)
        if (ch == '/')
            ch = '.';
    return m;
}

// A missing key, a record that is no map and an empty value all come back as "", so callers need
// one test before they put in their default.
std::string str_field(const Json& map, const char* key) {
    if (!map.is_object())
        return {};
    auto it = map.find(key);
    if (it == map.end())
        return {};
    return it->is_string() ? it->get<std::string>() : detail::text(*it);
}

// Compares plain ranges so that the locale has no say; the bytes of non-ASCII characters fall
// outside them and end a label.
bool ascii_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// ^[\w-]+(\.[\w-]+)+(/.*)?$ with ASCII \w and "." not crossing a line break.
bool looks_like_bare_host(std::string_view s) {
    std::size_t i = 0;
    int labels = 0;
    while (true) {
        const std::size_t start = i;
        while (i < s.size() && ascii_word(s[i]))
            ++i;
        // An empty label refuses the text: ".tv", "a..b" and "twitch.tv." all stop here, the last
        // because nothing follows its final dot.
        if (i == start)
            return false;
        ++labels;
        if (i < s.size() && s[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    // One label alone, such as "name", is an ordinary word and not a host.
    if (labels < 2)
        return false;
    if (i == s.size())
        return true;
    // Only a path may follow the host, so "twitch.tv:443" is refused while "twitch.tv/abc" passes.
    if (s[i] != '/')
        return false;
    return s.find_first_of("\n", i) == std::string_view::npos;
}

bool suffix_match(std::string_view host, std::string_view suffix) {
    if (host == suffix)
        return true;
    return host.size() > suffix.size() && host.ends_with(suffix) &&
           host[host.size() - suffix.size() - 1] == '.';
}

} // namespace

Facade::Facade(const Component* template_component, const Component* platform_component)
    : tpl_(template_component), plat_(platform_component) {
    // An empty list counts as no answer, so platforms_ holds at least the fallback names once the
    // constructor is done.
    auto names = call(plat_, {"stream_platforms"}, Json::array(), Kind::List);
    if (names && !names->empty()) {
        platforms_ = *names;
    } else {
        platforms_ = Json::array();
        for (const auto& n : detail::fallback_platforms())
            platforms_.push_back(n);
    }
    // Needs tpl_, which the initializer list has set by now.
    default_template_ = load_default_template();
}

// Returns nullopt when there is no component or no entry gives a usable result. An entry that
// throws is noted and the next name is tried; an entry that is absent or answers with the wrong
// kind is passed over without a note. No exception of an entry gets out to the caller.
std::optional<Json> Facade::call(const Component* component, std::initializer_list<std::string_view> names,
                                 const Json& args, Kind wanted) {
    if (!component)
        return std::nullopt;
    for (std::string_view name : names) {
        const Entry* entry = component->entry(name);
        if (!entry)
            continue;
        Json result;
        try {
            result = (*entry)(args);
        } catch (const std::exception& e) {
            // what() may hold any bytes, so it is made valid UTF-8 before it joins the note.
            note_fallback(module_dotted(*component) + "." + std::string(name) +
                          " が失敗したので内蔵の処理に切り替えました: " + text::sanitize_utf8(e.what()));
            continue;
        } catch (...) {
            note_fallback(module_dotted(*component) + "." + std::string(name) +
                          " が失敗したので内蔵の処理に切り替えました: unknown error");
            continue;
        }
        if (!is_kind(result, wanted))
            continue;
        return result;
    }
    return std::nullopt;
}

// Keeps and prints each distinct note once per Facade, so an entry that fails on every render does
// not flood stderr. The lock spans the search, the append and the print; without it two threads
// could both find the note missing and add it twice.
void Facade::note_fallback(const std::string& note) {
    const std::lock_guard<std::mutex> hold(notes_lock_);
    if (std::find(notes_.begin(), notes_.end(), note) != notes_.end())
        return;
    notes_.push_back(note);
    const std::string line = "[ミルフォナ] " + note + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Tries the entries, then the tables, then the single fallback template. The result has at least
// one element, each a map with an id, and load_default_template relies on that when it takes
// front().
Json Facade::builtin_templates() {
    Json list;
    if (auto got = call(tpl_, {"all_presets", "all_builtin"}, Json::array(), Kind::List);
        got && !got->empty())
        list = std::move(*got);
    // A Json that was never assigned is null, and null counts as empty here.
    if (list.empty() && tpl_) {
        for (const char* name : {"PRESETS", "BUILTIN"}) {
            const Json* table = tpl_->table(name);
            if (table && table->is_array() && !table->empty()) {
                list = *table;
                break;
            }
        }
    }
    // Records without a usable id are dropped. This can leave nothing of a list that was not
    // empty, hence the second test for emptiness below.
    Json out = Json::array();
    if (list.is_array())
        for (const Json& t : list)
            if (t.is_object() && !detail::text(t.value("id", Json())).empty())
                out.push_back(t);
    if (out.empty())
        out.push_back(detail::fallback_template());
    return out;
}

Json Facade::load_default_template() {
    Json t;
    // Kind::Map ensures an object, on which value() can be called without a type error. A map
    // without an id is treated like no answer.
    if (auto got = call(tpl_, {"default_template", "restore_standard"}, Json::array(), Kind::Map);
        got && !detail::text(got->value("id", Json())).empty())
        t = std::move(*got);
    else
        t = builtin_templates().front();
    // "block" wins over "body", and both keys then get the same text, so a reader of either name
    // sees the same template.
    std::string block = str_field(t, "block");
    if (block.empty())
        block = str_field(t, "body");
    if (block.empty())
        block = std::string(STANDARD_BLOCK);
    t["block"] = block;
    t["body"] = block;
    // Only absent keys are filled; a header or link format that is present but empty stays as the
    // component gave it.
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"header", ""},
                                     {"footer", ""},
                                     {"link_format", "{label}: {url}"},
                                     {"name", "標準"}})
        if (!t.contains(key))
            t[key] = value;
    return t;
}

// Copies the profiles because the other overload moves its argument into the entry's argument
// list.
std::string Facade::render_output(const Json& profiles, const Json& tmpl) {
    return render_output(profiles.is_array() ? Json(profiles) : Json::array(), tmpl);
}

std::string Facade::render_output(Json&& profiles, const Json& tmpl) {
    // Null, an empty map and an empty string all mean that no template was chosen. Any other value
    // goes to the component as it is.
    const bool absent = tmpl.is_null() || (tmpl.is_object() && tmpl.empty()) ||
                        (tmpl.is_string() && tmpl.get_ref<const std::string&>().empty());
    const Json& t = absent ? default_template_ : tmpl;
    Json args = Json::array();
    // From here on the profiles live in args[0]. A value that is no list becomes an empty one,
    // which the built-in renderer turns into an empty text.
    args.push_back(profiles.is_array() ? std::move(profiles) : Json::array());
    args.push_back(t);
    if (auto got = call(tpl_, {"render_output", "render"}, args, Kind::Text))
        return std::move(got->get_ref<std::string&>());
    // The entries get args as const, so the profiles moved in above are still there for the
    // fallback.
    return detail::fallback_render(args[0], t);
}

// The component's own wording is preferred. The built-in one adds the warning only above
// OUTPUT_LIMIT; a text of exactly that length gets the plain count.
std::string Facade::output_stats(std::string_view text) {
    if (auto got = call(tpl_, {"stats_text"}, Json::array({std::string(text)}), Kind::Text))
        return got->get<std::string>();
    const std::size_t n = text::char_count(text);
    std::string out = std::to_string(n) + " 文字";
    if (n > OUTPUT_LIMIT)
        out += "\u3000⚠ YouTube の上限 5000 文字を超えています";
    return out;
}

// YouTube shares the overload without a site. For the other sites no limit is known here, so the
// fallback gives the bare count.
std::string Facade::output_stats(std::string_view text, Site site) {
    if (site == Site::YouTube)
        return output_stats(text);
    if (auto got = call(tpl_, {"site_stats_text"},
                        Json::array({std::string(text), std::string(site_key(site))}), Kind::Text))
        return got->get<std::string>();
    return std::to_string(text::char_count(text)) + " 文字";
}

// YouTube is decided by the fixed OUTPUT_LIMIT without asking the component. For another site the
// component decides, and without a boolean answer the text counts as within the limit.
bool Facade::over_limit(std::string_view text, Site site) {
    if (site == Site::YouTube)
        return model::over_limit(text);
    // is_kind has no kind for a boolean, so any value is let through and its type is tested
    // afterwards.
    if (auto got = call(tpl_, {"site_over"}, Json::array({std::string(text), std::string(site_key(site))}),
                        Kind::Any);
        got && got->is_boolean())
        return got->get<bool>();
    return false;
}

// Unlike call, it tries one name and leaves no note on failure. An empty string counts as an
// answer, so a component that returns "" keeps the caller from using its own rules.
std::optional<std::string> Facade::plat_text(std::string_view name, const std::string& arg) {
    if (!plat_)
        return std::nullopt;
    const Entry* entry = plat_->entry(name);
    if (!entry)
        return std::nullopt;
    try {
        Json r = (*entry)(Json::array({arg}));
        if (r.is_string())
            return r.get<std::string>();
    } catch (...) {
        // The component's link rules are optional; ours answer instead.
    }
    return std::nullopt;
}

std::string Facade::normalize_url(const Json& value) {
    const std::string s = detail::text(value);
    if (s.empty())
        return {};
    if (auto got = plat_text("normalize_url", s))
        return *got;
    if (s.find("://") != std::string::npos)
        return s;
    if (s.starts_with("//"))
        return "https:" + s;
    if (looks_like_bare_host(s))
        return "https://" + s;
    return s;
}

std::string Facade::label_for(const Json& value) {
    const std::string s = detail::text(value);
    if (s.empty())
        return {};
    if (auto got = plat_text("label_for", s))
        return *got;
    const std::string host = detail::fallback_host(s);
    if (host.empty())
        return {};
    for (const auto& [suffix, name] : detail::fallback_hosts())
        if (suffix_match(host, suffix))
            return name;
    return {};
}

// Builds on label_for, so the name may come from the component or from the table of hosts. "X"
// selects the x field, any other known name the stream field, and an unknown host "other".
std::string Facade::suggest_field(const Json& value) {
    const std::string s = detail::text(value);
    if (s.empty())
        return "other";
    if (auto got = plat_text("suggest_field", s))
        return *got;
    const std::string name = label_for(s);
    if (name.empty())
        return "other";
    return name == "X" ? "x" : "stream";
}

std::string detail::fallback_host(std::string_view text) {
    std::string s = text::lower(text::trim(text));
    // ^[a-z][a-z0-9+.-]*://
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') {
        std::size_t i = 1;
        while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' ||
                                s[i] == '.' || s[i] == '-'))
            ++i;
        // i is at most s.size(), a position compare still accepts, so a text made only of scheme
        // characters simply does not match.
        if (s.compare(i, 3, "://") == 0)
            s.erase(0, i + 3);
    }
    s = s.substr(0, s.find('/'));
    s = s.substr(0, s.find('?'));
    // The path must be gone before this cut: in "youtube.com/@name" the "@" belongs to the path,
    // and cutting there first would leave "name" as the host.
    if (auto at = s.rfind('@'); at != std::string::npos)
        s.erase(0, at + 1);
    return s.substr(0, s.find(':'));
}

// Works line by line and leaves out a whole line when one of its placeholders has no value. With
// an empty x, "A\n{x}\nB" becomes "A\nB", so optional fields leave no bare labels or gaps.
std::string detail::fill(std::string_view text, const Json& values) {
    std::string out;
    bool first = true;
    std::size_t start = 0;
    // Includes start == text.size(), so a text ending in a line break gets its last empty line and
    // keeps that break: "A\n" stays "A\n".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // A placeholder is "{", one or more characters other than braces, "}".
        std::string filled;
        bool drop = false;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == '{') {
                std::size_t j = i + 1;
                while (j < line.size() && line[j] != '{' && line[j] != '}')
                    ++j;
                // "{}" and an unclosed "{" stay as ordinary text. In "{a{b}" the first brace is
                // copied and "{b}" is then read as a placeholder.
                if (j < line.size() && line[j] == '}' && j > i + 1) {
                    const std::string key(line.substr(i + 1, j - i - 1));
                    auto it = values.find(key);
                    // An unknown key and a value that is not a string drop the line just like an
                    // empty value, so callers must pass numbers as strings.
                    if (it == values.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
                        drop = true;
                        break;
                    }
                    // The value goes straight to the output and is not scanned again, so braces
                    // inside a name or link are kept as they are.
                    filled += it->get_ref<const std::string&>();
                    i = j + 1;
                    continue;
                }
            }
            filled.push_back(line[i]);
            ++i;
        }
        if (!drop) {
            // Tests first and not out.empty(), because a kept empty line at the start leaves out
            // empty but still needs its break before the next line.
            if (!first)
                out.push_back('\n');
            out += filled;
            first = false;
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    return out;
}

// Puts together the header, one filled block per profile and the footer. Nothing is added between
// these parts, so spacing between profiles has to come from the template itself. No profiles give
// an empty text, even if the template has a header or footer.
std::string detail::fallback_render(const Json& profiles, const Json& tmpl) {
    if (!profiles.is_array() || profiles.empty())
        return {};
    const Json t = tmpl.is_object() ? tmpl : Json::object();
    std::string block = str_field(t, "block");
    if (block.empty())
        block = std::string(STANDARD_BLOCK);
    std::string link_format = str_field(t, "link_format");
    if (link_format.empty())
        link_format = "{label}: {url}";
    const std::string header = str_field(t, "header");
    const std::string footer = str_field(t, "footer");
    // Kept as text because fill drops a line whose value is not a string.
    const std::string count = std::to_string(profiles.size());

    std::string out;
    if (!header.empty()) {
        std::string names;
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            if (i)
                names += "、";
            names += display_name(profiles[i]);
        }
        out += detail::fill(header, Json{{"count", count}, {"names", names}});
    }
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Json& p = profiles[i];
        std::string links;
        if (p.is_object())
            if (auto it = p.find("otherLinks"); it != p.end() && it->is_array()) {
                // The links are joined into one value of several lines, which a single placeholder
                // takes in whole. Without links the value is empty and the line that asks for it
                // disappears.
                bool first = true;
                for (const Json& l : *it) {
                    if (!l.is_object())
                        continue;
                    if (!first)
                        links += "\n";
                    first = false;
                    links += detail::fill(link_format, Json{{"label", detail::text(l.value("label", Json()))},
                                                            {"url", detail::text(l.value("url", Json()))}});
                }
            }
        // A profile that is no map yields empty fields, so lines that ask for them drop out and no
        // type error is raised.
        auto field = [&](const char* k) {
            return p.is_object() ? detail::text(p.value(k, Json())) : std::string();
        };
        const std::string index = std::to_string(i + 1);
        // Each value is entered under an English and a Japanese key, so a template may use either.
        // A new field needs both, and a key missing here makes fill drop the lines that use it.
        Json values = {{"fullName", field("fullName")},
                       {"nickname", field("nickname")},
                       {"platform", field("platform")},
                       {"streamUrl", field("streamUrl")},
                       {"xUrl", field("xUrl")},
                       {"links", links},
                       {"index", index},
                       {"名前", field("fullName")},
                       {"フルネーム", field("fullName")},
                       {"ニックネーム", field("nickname")},
                       {"配信サイト", field("platform")},
                       {"配信URL", field("streamUrl")},
                       {"X", field("xUrl")},
                       {"その他リンク", links},
                       {"番号", index}};
        out += detail::fill(block, values);
    }
    // Only "count" is known in the footer; a footer line with "{names}" is dropped.
    if (!footer.empty())
        out += detail::fill(footer, Json{{"count", count}});
    // A result of nothing but white space counts as no output.
    return text::is_blank(out) ? std::string() : out;
}

// ---- The program-wide facade -------------------------------------------

namespace {
// Made once, by whichever thread asks first (the data may be read in
// another thread while the window is being built); replaced only by
// set_components.
std::once_flag made_once;
std::shared_ptr<Facade> current;

// Returns a reference to the pointer itself so that set_components can assign through it. The once
// flag makes the creation happen a single time even when two threads ask together.
std::shared_ptr<Facade>& global() {
    std::call_once(made_once, [] {
        current = std::make_shared<Facade>(builtin_template_component(), builtin_platform_component());
    });
    return current;
}
} // namespace

// The reference is good only while that Facade lives; one that set_components replaces is
// destroyed unless a pointer from shared_facade still holds it.
Facade& facade() {
    return *global();
}

// The returned pointer shares ownership, so work that outlasts a call to set_components can finish
// on the Facade it began with.
std::shared_ptr<Facade> shared_facade() {
    return global();
}

void set_components(const Component* template_component, const Component* platform_component) {
    // Going through global() uses up the once flag, so a later first use cannot put the built-in
    // components back over the ones set here.
    global() = std::make_shared<Facade>(template_component, platform_component);
}

std::string render_output(const Json& profiles, const Json& tmpl) {
    return facade().render_output(profiles, tmpl);
}
std::string output_stats(std::string_view text) {
    return facade().output_stats(text);
}

// The one place that compares against OUTPUT_LIMIT for a yes or no; Facade::over_limit comes here
// for YouTube. Exactly the limit is still allowed.
bool over_limit(std::string_view text) {
    return text::char_count(text) > OUTPUT_LIMIT;
}
std::string output_stats(std::string_view text, Site site) {
    return facade().output_stats(text, site);
}
bool over_limit(std::string_view text, Site site) {
    return facade().over_limit(text, site);
}

// ---- Sites and the checks before pasting -------------------------------

std::string_view site_key(Site site) {
    switch (site) {
    case Site::X:
        return "x";
    case Site::Bluesky:
        return "bluesky";
    case Site::YouTube:
        break;
    }
    // Shared by YouTube and any value outside the cases above, which matches site_from_key, where
    // an unknown key also means YouTube.
    return "youtube";
}

// The match is exact and case-sensitive; site_of trims the key before it asks.
Site site_from_key(std::string_view key) {
    if (key == "x")
        return Site::X;
    if (key == "bluesky")
        return Site::Bluesky;
    return Site::YouTube;
}

// A template that is no map, has no target or has one that is not a string counts as made for
// YouTube.
Site site_of(const Json& tmpl) {
    if (!tmpl.is_object())
        return Site::YouTube;
    auto it = tmpl.find(std::string(TARGET_KEY));
    if (it == tmpl.end() || !it->is_string())
        return Site::YouTube;
    return site_from_key(text::trim(it->get_ref<const std::string&>()));
}

const std::vector<SiteChoice>& SITES() {
    static const std::vector<SiteChoice> sites{
        {Site::YouTube, "YouTube の概要欄"}, {Site::X, "X のポスト"}, {Site::Bluesky, "Bluesky のポスト"}};
    return sites;
}

std::size_t hashtag_count(std::string_view text) {
    // A hashtag is "#" (or "＃") at the start or after white space, followed
    // by something other than white space or another "#".
    const std::u32string s = text::to_u32(text);
    // Counted on code points, since the full-width sign and some white space take several bytes.
    // "#a #b##c" gives 2: the last two signs do not follow white space. "##a" gives 0, because the
    // first sign is followed by another and the second follows one.
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != U'#' && s[i] != U'＃')
            continue;
        if (i && !text::is_space(s[i - 1]))
            continue;
        if (i + 1 < s.size() && !text::is_space(s[i + 1]) && s[i + 1] != U'#' && s[i + 1] != U'＃')
            ++n;
    }
    return n;
}

// Going byte by byte is enough, because "<" and ">" do not occur inside a multi-byte UTF-8
// sequence. Each replacement takes three bytes for one, so the reserved size is only a starting
// point, but the number of code points stays the same.
std::string youtube_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "＜";
        else if (c == '>')
            out += "＞";
        else
            out.push_back(c);
    }
    return out;
}

// Reports problems and leaves the text unchanged; youtube_safe makes the replacement that the
// first warning speaks of. Bluesky has no checks here and gives an empty list.
std::vector<PasteWarning> paste_warnings(std::string_view text, Site site) {
    std::vector<PasteWarning> out;
    if (site == Site::YouTube) {
        if (text.find_first_of("<>") != std::string_view::npos)
            out.push_back(
                {PasteWarning::AngleBrackets,
                 "⚠ YouTube は「<」「>」の入った概要欄を受け付けません（全角の「＜」「＞」なら通ります）"});
        // Warns only above the limit; exactly YOUTUBE_HASHTAG_LIMIT tags pass.
        if (const std::size_t tags = hashtag_count(text); tags > YOUTUBE_HASHTAG_LIMIT)
            out.push_back({PasteWarning::TooManyHashtags,
                           "⚠ ハッシュタグが " + std::to_string(tags) + " 個あります。YouTube は " +
                               std::to_string(YOUTUBE_HASHTAG_LIMIT) + " 個を超えるとすべて無視します"});
    } else if (site == Site::X) {
        // NFC leaves these three alone, so the text as it stands tells.
        for (const char* bad : {"\xEF\xBF\xBE", "\xEF\xBB\xBF", "\xEF\xBF\xBF"})
            if (text.find(bad) != std::string_view::npos) {
                out.push_back({PasteWarning::InvalidChars,
                               "⚠ X が受け付けない文字（U+FEFF など、目に見えない文字）が入っています"});
                // One warning covers all three sequences, so the search ends at the first one
                // found.
                break;
            }
    }
    return out;
}
Json builtin_templates() {
    return facade().builtin_templates();
}
std::string normalize_url(const Json& value) {
    return facade().normalize_url(value);
}
std::string label_for(const Json& value) {
    return facade().label_for(value);
}
std::string suggest_field(const Json& value) {
    return facade().suggest_field(value);
}
// The notes belong to the Facade in use; those of one that set_components replaced are not carried
// over.
std::vector<std::string> fallback_notes() {
    return facade().fallback_notes();
}
const Json& platform_list() {
    return facade().platforms();
}
const Json& default_template() {
    return facade().default_template();
}

} // namespace mf::model
