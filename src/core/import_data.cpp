// Import: finding people in text and merging them into the stored Document.
#include "core/import_data.h"

#include "base/text.h"
#include "core/csv.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/model.h"
#include "core/safeio.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mf::import_data {

namespace {

// U+FEFF as UTF-8.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The found list becomes the profiles of a Document, one level below its root.
constexpr std::size_t LIST_DEPTH_MAX = doc_schema::MAX_JSON_DEPTH - 1;

// Unicode white space off both ends, without copying a large paste.
std::string_view trim_view(std::string_view s) {
    // Decodes the bytes of one character and asks whether it is white space; a piece that decodes
    // to more or less than one character is not.
    auto space = [](std::string_view c) {
        const std::u32string u = text::to_u32(c);
        return u.size() == 1 && text::is_space(u[0]);
    };
    // Length of a UTF-8 sequence by its first byte. A stray continuation byte counts as 1, so the
    // loop below moves on in broken text too; the caller caps the length at the bytes left.
    auto length = [](unsigned char b) -> std::size_t {
        return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    };
    std::size_t from = 0;
    while (from < s.size()) {
        const std::size_t len = std::min(length(static_cast<unsigned char>(s[from])), s.size() - from);
        if (!space(s.substr(from, len)))
            break;
        from += len;
    }
    std::size_t to = s.size();
    while (to > from) {
        std::size_t k = to - 1;
        // Steps back over continuation bytes to the first byte of the last character. The
        // ideographic space is E3 80 80, so k moves back two places and the three bytes are judged
        // together.
        while (k > from && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
            --k;
        if (!space(s.substr(k, to - k)))
            break;
        to = k;
    }
    return s.substr(from, to - from);
}

// Removes repeated marks too, as a text saved several times may carry more than one.
std::string_view strip_boms(std::string_view s) {
    while (s.starts_with(BOM))
        s.remove_prefix(BOM.size());
    return s;
}

bool has_key(const Json& map, std::string_view key) {
    return map.is_object() && map.find(key) != map.end();
}

// Keys that tell people from the other lists of a Document.
struct KeyFlags {
    bool full = false; // fullName or full_name
    bool name = false;
    bool part = false; // member_ids, memberIds, block or body: a group or a template
};

// Both ways of finding people use this one rule: flags_of for parsed maps and the Scanner for raw
// key tokens. A new spelling added here reaches both.
void note_key(KeyFlags& flags, std::string_view key) {
    if (key == "fullName" || key == "full_name")
        flags.full = true;
    else if (key == "name")
        flags.name = true;
    else if (key == "member_ids" || key == "memberIds" || key == "block" || key == "body")
        flags.part = true;
}

// Looks at the keys only, not at their values. The argument must be a map, since it.key() exists
// for maps alone.
KeyFlags flags_of(const Json& map) {
    KeyFlags f;
    for (auto it = map.begin(); it != map.end(); ++it)
        note_key(f, it.key());
    return f;
}

// A Document's groups and templates have names too, but they are no people:
// pasting a backup with more groups than people must not bring in the groups.
bool only_groups_or_templates(const Json& list) {
    // One record with a full name, or with none of the group and template keys, makes the list
    // count as people. [{"name":"A","member_ids":[]}] gives true; with {"name":"B"} added it gives
    // false.
    for (const Json& e : list) {
        const KeyFlags f = flags_of(e);
        if (f.full || !f.part)
            return false;
    }
    return true;
}

// The order matters: looks_like_profiles first makes sure that the list holds only maps, which the
// second test needs.
bool is_people(const Json& value) {
    return looks_like_profiles(value) && !only_groups_or_templates(value);
}

// Lists of people in a parsed value, by address: inside the value itself or
// inside the values of JSON strings unwrapped on the way, kept in `unwrapped`.
void dig(Json& value, int depth, std::vector<Json*>& found, std::deque<Json>& unwrapped) {
    // Bounds the recursion for nested values and for strings wrapped inside strings alike, since
    // both add one to the depth.
    if (depth > detail::DIG_DEPTH)
        return;
    // A list of people is taken whole; the search does not go on inside its records.
    if (is_people(value)) {
        found.push_back(&value);
        return;
    }
    // JSON may sit inside a JSON string, for instance after being encoded twice. The parsed value
    // goes into a deque because adding at its end leaves earlier elements where they are; in a
    // vector the addresses already in `found` could go stale.
    if (value.is_string()) {
        try {
            unwrapped.push_back(
                doc_schema::detail::parse_json(text::trim(value.get_ref<const std::string&>())));
        } catch (const ContentError&) {
            return;
        }
        dig(unwrapped.back(), depth + 1, found, unwrapped);
    } else if (value.is_object()) {
        // This key is searched ahead of the others, whatever its place in the map:
        // extract_profiles keeps the first of several equally long lists, so the order of
        // discovery decides a tie. The loop below skips it so that it is not searched twice.
        if (auto old = value.find(detail::OLD_KEY); old != value.end())
            dig(*old, depth + 1, found, unwrapped);
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != detail::OLD_KEY)
                dig(it.value(), depth + 1, found, unwrapped);
    } else if (value.is_array()) {
        for (Json& e : value)
            if (e.is_object() || e.is_array() || e.is_string())
                dig(e, depth + 1, found, unwrapped);
    }
}

// ---- the scan ------------------------------------------------------------------

// Recognises JSON values from any "[" of a text, as the reader would parse
// them with text after them allowed. A start that cannot open a list of maps
// is passed over without parsing. Every list of maps met on the way is
// decided once, when it closes or fails, and reported then; a later start at
// a decided list costs nothing, and a scan that meets a failed one fails at
// once, as parsing it alone would.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}

    // Tries each "[" from left to right, so ordinary brackets in prose cost only a look at the
    // next character. A list already decided inside an earlier scan is not started again.
    std::vector<ScanHit> run() {
        for (std::size_t i = s_.find('['); i != std::string_view::npos; i = s_.find('[', i + 1))
            if (opens_map_list(i) && !test(done_, i))
                scan(i);
        // An inner list closes before the one around it, so the hits arrive in order of closing
        // and are put in text order here.
        std::sort(hits_.begin(), hits_.end(),
                  [](const ScanHit& a, const ScanHit& b) { return a.start < b.start; });
        // Moves the result out, so a Scanner serves for one run.
        return std::move(hits_);
    }

private:
    // Gathers what is_people would ask of the parsed list, child by child, without building any
    // value. The flags start at the neutral answer for an empty list, so the count must be checked
    // along with them.
    struct ListInfo {
        std::size_t count = 0;
        bool all_maps = true;
        bool any_named = false;
        bool all_parts = true;
    };
    // What may come next in an open list or map. Value and Key differ from their "OrClose" forms
    // so that a trailing comma is refused: in "[1,]" the state after the comma is Value, and "]"
    // does not fit.
    enum class Expect : std::uint8_t { ValueOrClose, Value, CommaOrClose, KeyOrClose, Key, Colon };
    struct Frame {
        std::size_t start;
        bool is_list;
        bool kept; // a list that may hold maps only: decided once
        Expect expect;
        std::size_t tallest = 0; // height of the tallest child
        ListInfo list;           // lists
        KeyFlags keys;           // maps
    };
    // What a finished child tells its parent. A plain value has height 0, and a list or map is one
    // higher than its tallest child, so an empty list has height 1.
    struct Done {
        std::size_t height;
        bool is_map;
        KeyFlags keys;
    };

    // One bit per position of the text, made on first use.
    bool test(const std::vector<std::uint64_t>& bits, std::size_t pos) const {
        // Before the first set the vector is empty and the answer is no. Position 70 lies in word
        // 1, bit 6. The position must lie inside the text.
        return !bits.empty() && ((bits[pos / 64] >> (pos % 64)) & 1u) != 0;
    }
    void set(std::vector<std::uint64_t>& bits, std::size_t pos) {
        if (bits.empty())
            bits.assign(s_.size() / 64 + 1, 0);
        bits[pos / 64] |= std::uint64_t(1) << (pos % 64);
    }

    // The first decision about a list stands; a list already decided is not marked as failed
    // afterwards.
    void decide_failed(const Frame& f) {
        if (f.kept && !test(done_, f.start)) {
            set(done_, f.start);
            set(failed_, f.start);
        }
    }

    // `end` is one past the closing bracket. The list is marked as decided even when it is no hit,
    // so that run does not parse it a second time.
    void decide_closed(const Frame& f, std::size_t end, std::size_t height) {
        if (!f.kept || test(done_, f.start))
            return;
        set(done_, f.start);
        const ListInfo& l = f.list;
        // Mirrors is_people: not empty, maps only, at least one name, and not made up of groups or
        // templates alone. The height limit is added because a deeper list could not be stored one
        // level below a root.
        if (height <= LIST_DEPTH_MAX && l.count > 0 && l.all_maps && l.any_named && !l.all_parts)
            hits_.push_back({f.start, end, l.count});
    }

    // JSON knows only these four as white space; an ideographic space between tokens is an error
    // here, as it is for the reader.
    static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skip_ws(std::size_t& p) const {
        while (p < s_.size() && is_ws(s_[p]))
            ++p;
    }

    // Only "[" followed by "{" can begin a non-empty list of maps.
    bool opens_map_list(std::size_t i) const {
        std::size_t p = i + 1;
        skip_ws(p);
        return p < s_.size() && s_[p] == '{';
    }

    bool read_u(std::size_t& p, unsigned& unit) const {
        if (p + 4 > s_.size())
            return false;
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = text::hex_value(s_[p + static_cast<std::size_t>(k)]);
            if (h < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(h);
        }
        p += 4;
        return true;
    }

    bool in(unsigned char c, unsigned lo, unsigned hi) const { return c >= lo && c <= hi; }

    // One UTF-8 sequence with the reader's exact ranges; p at its first byte.
    bool read_utf8(std::size_t& p) const {
        // The narrower ranges for the second byte keep out invalid forms: after E0 and F0 overlong
        // encodings, after ED the surrogates, after F4 values above U+10FFFF. On failure len stays
        // 0 and p does not move. ASCII bytes are handled by the caller.
        const auto b = static_cast<unsigned char>(s_[p]);
        auto cont = [&](std::size_t k, unsigned lo, unsigned hi) {
            return p + k < s_.size() && in(static_cast<unsigned char>(s_[p + k]), lo, hi);
        };
        std::size_t len = 0;
        if (in(b, 0xC2, 0xDF))
            len = cont(1, 0x80, 0xBF) ? 2 : 0;
        else if (b == 0xE0)
            len = cont(1, 0xA0, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
        else if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF))
            len = cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) ? 3 : 0;
        else if (b == 0xED)
            len = cont(1, 0x80, 0x9F) && cont(2, 0x80, 0xBF) ? 3 : 0;
        else if (b == 0xF0)
            len = cont(1, 0x90, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        else if (in(b, 0xF1, 0xF3))
            len = cont(1, 0x80, 0xBF) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        else if (b == 0xF4)
            len = cont(1, 0x80, 0x8F) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
        p += len;
        return len != 0;
    }

    // A string token; p at its opening quotation mark, left after the closing one.
    bool read_string(std::size_t& p, bool& escaped) const {
        // Checks the token without decoding it. A raw control character, an unknown escape, broken
        // UTF-8 and the end of the text before the closing mark all make it fail.
        ++p;
        escaped = false;
        while (p < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[p]);
            if (c == '"') {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                // Tells note_key_token that the raw bytes of a key are not its real text.
                escaped = true;
                if (++p >= s_.size())
                    return false;
                const char e = s_[p++];
                if (e == 'u') {
                    unsigned unit = 0;
                    if (!read_u(p, unit))
                        return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF)
                        return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        if (p + 2 > s_.size() || s_[p] != '\\' || s_[p + 1] != 'u')
                            return false;
                        p += 2;
                        if (!read_u(p, unit) || unit < 0xDC00 || unit > 0xDFFF)
                            return false;
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++p;
                continue;
            }
            if (!read_utf8(p))
                return false;
        }
        return false;
    }

    // Demands at least one digit, which refuses "1.", "1e" and a lone "-".
    bool digits(std::size_t& p) const {
        const std::size_t from = p;
        while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9')
            ++p;
        return p > from;
    }

    // Numbers too large for a double pass here; the final parse of a chosen
    // list refuses them, and the next list is taken instead.
    bool read_number(std::size_t& p) const {
        if (s_[p] == '-')
            ++p;
        if (p >= s_.size())
            return false;
        // A leading zero stands alone. For "01" only the "0" is consumed; the "1" then meets a
        // state that wants a comma or a closing bracket, and the scan fails there.
        if (s_[p] == '0')
            ++p;
        else if (!digits(p))
            return false;
        if (p < s_.size() && s_[p] == '.') {
            ++p;
            if (!digits(p))
                return false;
        }
        if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
            ++p;
            if (p < s_.size() && (s_[p] == '+' || s_[p] == '-'))
                ++p;
            if (!digits(p))
                return false;
        }
        return true;
    }

    // Compares only the length of the word. For "nullx" the "x" left over fails in the next step
    // of scan.
    bool read_literal(std::size_t& p) const {
        for (std::string_view word : {"true", "false", "null"})
            if (s_.substr(p, word.size()) == word) {
                p += word.size();
                return true;
            }
        return false;
    }

    // Keys with escapes are rare; the reader decodes those.
    void note_key_token(KeyFlags& flags, std::size_t from, std::size_t to, bool escaped) const {
        // The token includes its quotation marks, which are cut off here: for "name" from 5 to 11
        // the key starts at 6 and has 11 - 5 - 2 = 4 characters.
        if (!escaped) {
            note_key(flags, s_.substr(from + 1, to - from - 2));
            return;
        }
        try {
            const Json key = Json::parse(s_.substr(from, to - from));
            note_key(flags, key.get_ref<const std::string&>());
        } catch (const Json::exception&) {
            // A key that does not read is no key to note.
        }
    }

    // Ends the current scan; run goes on at the next "[". Lists that had closed before the error
    // keep their decision, so a good list inside broken text is still found.
    void fail(const std::deque<Frame>& stack) {
        // The error lies inside every list still open, so each of them fails
        // alone too.
        for (const Frame& f : stack)
            decide_failed(f);
    }

    // Passes height up through maps as well as lists, but counts and judges children only for
    // lists. For [{"name":"x"}] the string has height 0, the map 1 and the list 2.
    static void add_child(Frame& parent, const Done& child) {
        parent.tallest = std::max(parent.tallest, child.height);
        if (!parent.is_list)
            return;
        ListInfo& l = parent.list;
        ++l.count;
        l.all_maps = l.all_maps && child.is_map;
        if (child.is_map && (child.keys.full || child.keys.name))
            l.any_named = true;
        l.all_parts = l.all_parts && child.is_map && !child.keys.full && child.keys.part;
    }

    // Parses the value that starts at the "[" at `root`. A list or map open
    // more than LIST_DEPTH_MAX levels below is too deep for every list still
    // open under it: those fail and are let go, and the parse goes on for the
    // lists inside, so the stack stays small and nothing is read twice.
    void scan(std::size_t root) {
        std::deque<Frame>& stack = stack_;
        stack.clear();
        // The root is marked as kept without a test because run calls scan only where
        // opens_map_list has said yes.
        stack.push_back(Frame{root, true, true, Expect::ValueOrClose, 0, {}, {}});
        std::size_t p = root + 1;
        for (;;) {
            skip_ws(p);
            if (p >= s_.size())
                return fail(stack);
            Frame& top = stack.back();
            const char c = s_[p];

            const bool may_close = top.expect == Expect::ValueOrClose || top.expect == Expect::KeyOrClose ||
                                   top.expect == Expect::CommaOrClose;
            // Closing is handled ahead of the switch, in the states that allow it. What the parent
            // needs is copied into `closed` first, since `top` refers to the frame that pop_back
            // destroys.
            if (may_close && c == (top.is_list ? ']' : '}')) {
                ++p;
                const Done closed{top.tallest + 1, !top.is_list, top.keys};
                decide_closed(top, p, closed.height);
                stack.pop_back();
                // Empty also means that the oldest frame still held has closed, when outer ones
                // were let go for depth. The rest of the text is left to later starts in run.
                if (stack.empty())
                    return;
                add_child(stack.back(), closed);
                continue;
            }

            switch (top.expect) {
            case Expect::CommaOrClose:
                if (c != ',')
                    return fail(stack);
                top.expect = top.is_list ? Expect::Value : Expect::Key;
                ++p;
                continue;
            case Expect::KeyOrClose:
            case Expect::Key: {
                // The start of the token is kept because read_string moves p, and note_key_token
                // needs both ends to cut out the key.
                const std::size_t from = p;
                bool escaped = false;
                if (c != '"' || !read_string(p, escaped))
                    return fail(stack);
                note_key_token(top.keys, from, p, escaped);
                top.expect = Expect::Colon;
                continue;
            }
            case Expect::Colon:
                if (c != ':')
                    return fail(stack);
                ++p;
                top.expect = Expect::Value;
                continue;
            case Expect::ValueOrClose:
            case Expect::Value:
                break;
            }

            // Set before the child is read, so that the parent is in the right state when the
            // child closes and control comes back to it.
            top.expect = Expect::CommaOrClose;
            if (c == '{' || c == '[') {
                const bool list = c == '[';
                // A list that fails alone fails everything around it, so the scan stops here
                // instead of reading it again.
                if (list && test(failed_, p))
                    return fail(stack);
                stack.push_back(Frame{p,
                                      list,
                                      list && opens_map_list(p),
                                      list ? Expect::ValueOrClose : Expect::KeyOrClose,
                                      0,
                                      {},
                                      {}});
                ++p;
                // With this many frames open, the outermost already has a height above the limit.
                // It is marked as failed and removed; the frames inside carry on, and each is
                // measured on its own.
                if (stack.size() > LIST_DEPTH_MAX) {
                    decide_failed(stack.front());
                    stack.pop_front();
                }
                continue;
            }
            bool ok = false;
            if (c == '"') {
                bool escaped = false;
                ok = read_string(p, escaped);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                ok = read_number(p);
            } else {
                ok = read_literal(p);
            }
            if (!ok)
                return fail(stack);
            add_child(stack.back(), Done{0, false, {}});
        }
    }

    // Only a view: the text must outlive the Scanner, and the positions in the hits count from its
    // start.
    std::string_view s_;
    std::vector<std::uint64_t> done_;   // lists of maps decided
    std::vector<std::uint64_t> failed_; // of those, the ones that fail alone
    std::vector<ScanHit> hits_;
    std::deque<Frame> stack_; // kept between scans, with its storage
};

// ---- merging -----------------------------------------------------------------

// Equal in every key and value, whatever the order of the keys.
bool same_value(const Json& a, const Json& b) {
    // Maps are compared by looking up each key rather than with ==, so a different key order does
    // not count as a change. Equal sizes plus each key of one found in the other mean equal key
    // sets.
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_value(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_value(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// A record without an id gives an empty string, so the id lookups treat several such records as
// sharing one id.
std::string id_of(const Json& record) {
    return record.is_object() && record.contains("id") ? model::detail::text(record["id"]) : std::string();
}

std::string name_of(const Json& record) {
    const Json& name = member(record, "name");
    return name.is_null() ? std::string() : model::detail::text(name);
}

std::unordered_set<std::string> ids_in(const Json& list) {
    std::unordered_set<std::string> ids;
    if (list.is_array())
        for (const Json& r : list)
            ids.insert(id_of(r));
    return ids;
}

// An incoming group's members, where people found under a stored person's
// name stand for that person; repeats that this makes are dropped.
Json follow_moved(const Json& group, const std::vector<std::pair<std::string, std::string>>& moved) {
    // `moved` pairs an incoming id with the stored id that took its place. With a moved to s1, the
    // members [a, b, s1] become [s1, b]. Without any moves the group comes back unchanged, repeats
    // included.
    Json out = group;
    const Json& ids = member(group, "member_ids");
    if (!ids.is_array() || moved.empty())
        return out;
    std::unordered_map<std::string, std::string> to(moved.begin(), moved.end());
    std::unordered_set<std::string> seen;
    Json members = Json::array();
    for (const Json& id : ids) {
        std::string m = model::detail::text(id);
        if (const auto it = to.find(m); it != to.end())
            m = it->second;
        if (seen.insert(m).second)
            members.push_back(m);
    }
    out["member_ids"] = std::move(members);
    return out;
}

// Counts the member ids that belong to nobody in `people`, so the result can report groups that
// came back incomplete. An id listed twice counts twice.
long long absent_members(const Json& group, const std::unordered_set<std::string>& people) {
    long long n = 0;
    const Json& ids = member(group, "member_ids");
    if (ids.is_array())
        for (const Json& id : ids)
            if (!people.count(model::detail::text(id)))
                ++n;
    return n;
}

// Groups or templates of a whole Document, by id: a new id is appended; the
// same id with the same content changes nothing; with other content the
// incoming record replaces the stored one only when `overwrite`.
void merge_by_id(Json& current, const Json& incoming, bool overwrite, RestoredPart& out,
                 const std::unordered_set<std::string>* people) {
    if (!current.is_array())
        current = Json::array();
    // Maps an id to its position; with repeated stored ids the first stays in charge. The
    // positions remain valid because records are only replaced in place or appended.
    std::unordered_map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < current.size(); ++i)
        at.emplace(id_of(current[i]), i);
    for (const Json& r : incoming) {
        RestoredRecord named{name_of(r), people ? absent_members(r, *people) : 0};
        const std::string id = id_of(r);
        if (const auto same = at.find(id); same != at.end()) {
            Json& stored = current[same->second];
            if (same_value(stored, r))
                continue;
            if (!overwrite) {
                // The stored record's name is reported here, as that is the one the user still
                // has.
                out.kept.push_back(RestoredRecord{name_of(stored), 0});
                continue;
            }
            stored = r;
            out.replaced.push_back(std::move(named));
            continue;
        }
        current.push_back(r);
        // From now on the new record counts as stored, so a second one with the same id in the
        // same file is compared with it instead of being added again.
        at.emplace(id, current.size() - 1);
        out.added.push_back(std::move(named));
    }
}

// History entries in order of their time, equal times in their order.
Json by_time(const Json& history) {
    // Compares the "at" values as text, so an entry without one sorts to the front. The stable
    // sort keeps entries of equal time in file order.
    std::vector<Json> entries(history.begin(), history.end());
    std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
        return model::detail::text(a.value("at", Json())) < model::detail::text(b.value("at", Json()));
    });
    return Json(entries);
}

// The stored settings count as none of the user's own while they are the
// defaults and nothing else.
bool default_settings(const Json& settings) {
    return !settings.is_object() || same_value(settings, doc_schema::default_settings());
}

// Records of a whole Document's list that the normalisation could not use.
void note_unusable(const Json& value, std::string_view key, std::string_view what, std::size_t usable,
                   std::vector<std::string>& warnings) {
    // Compares the raw list with the number of records left after normalising: 5 raw and 3 usable
    // records warn about 2. An absent or null list is no fault of the file and stays silent.
    const Json& raw = member(value, key);
    if (raw.is_null())
        return;
    if (!raw.is_array()) {
        warnings.push_back(std::string(what) + "の欄が読めないので飛ばしました");
        return;
    }
    if (raw.size() > usable)
        warnings.push_back("使えない" + std::string(what) + "を " + std::to_string(raw.size() - usable) +
                           " 件飛ばしました");
}

// The common way out for input that cannot be read: the reason goes into the result instead of an
// exception.
ImportResult failed(std::string error) {
    ImportResult r;
    r.error = std::move(error);
    return r;
}

} // namespace

// ---- ImportResult ------------------------------------------------------------

std::string ImportResult::summary(Tense tense) const {
    if (error)
        return "取り込めませんでした: " + *error;
    std::string out = std::to_string(total) + " 件を読み取りました / 新規 " + std::to_string(added) +
                      " 件 / 上書き " + std::to_string(updated) + " 件";
    // Each passed-over person under the reason that kept them out: a stored
    // person of the same id whose record differs stays as it is.
    const auto by_id = std::min(skipped, static_cast<long long>(kept.size()));
    if (skipped > by_id)
        out += " / 同名のため見送り " + std::to_string(skipped - by_id) + " 件";
    if (by_id > 0)
        out += " / 同じ id の人がいるため見送り " + std::to_string(by_id) + " 件";
    if (!warnings.empty())
        out += " / 補正 " + std::to_string(warnings.size()) + " 件";
    if (const std::string restored = restored_text(tense); !restored.empty())
        out += " / " + restored;
    return out;
}

std::string ImportResult::restored_text(Tense tense) const {
    std::vector<std::string> parts;
    if (groups.count() > 0)
        parts.push_back("組み合わせ " + std::to_string(groups.count()) + " 件");
    if (templates.count() > 0)
        parts.push_back("書式 " + std::to_string(templates.count()) + " 件");
    if (history_taken > 0)
        parts.push_back("履歴 " + std::to_string(history_taken) + " 件");
    if (settings_taken)
        parts.push_back("設定");
    if (parts.empty())
        return {};
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "・") + part;
    return out + (tense == Tense::Preview ? "も戻します" : "も戻しました");
}

// ---- finding people ----------------------------------------------------------

bool looks_like_profiles(const Json& value) {
    // One record that is no map rules the list out, while one record with a name key is enough for
    // all. An empty list is refused, because nothing tells what it was meant to hold.
    if (!value.is_array() || value.empty())
        return false;
    bool named = false;
    for (const Json& e : value) {
        if (!e.is_object())
            return false;
        named = named || has_key(e, "fullName") || has_key(e, "full_name") || has_key(e, "name");
    }
    return named;
}

std::vector<ScanHit> detail::scan_lists(std::string_view text) {
    return Scanner(text).run();
}

// First reads the whole text as one JSON value, and only if that fails looks for lists inside the
// text. Once the text parses, its answer is final: JSON without people gives an empty array, and
// no scan follows.
Json extract_profiles(std::string_view text) {
    std::optional<Json> value;
    try {
        value = doc_schema::detail::parse_json(strip_boms(trim_view(text)));
    } catch (const ContentError&) {
        // Not JSON as a whole: the profiles are looked for in the text below.
    }
    if (value) {
        std::vector<Json*> found;
        std::deque<Json> unwrapped;
        dig(*value, 0, found, unwrapped);
        Json* best = nullptr;
        // The longest list wins, and the strict comparison leaves a tie with the one found first.
        // The winner can be moved out because `value` and `unwrapped` end with this block.
        for (Json* f : found)
            if (!best || f->size() > best->size())
                best = f;
        return best ? std::move(*best) : Json::array();
    }

    std::vector<ScanHit> hits = detail::scan_lists(text);
    // The hits come in text order and the sort is stable, so among lists of equal length the
    // earliest is tried first.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ScanHit& a, const ScanHit& b) { return a.count > b.count; });
    for (const ScanHit& h : hits) {
        try {
            Json list = doc_schema::detail::parse_json(text.substr(h.start, h.end - h.start));
            // The scan judged key tokens only; the parsed value has the last word. A list refused
            // here or by the parser makes way for the next longest.
            if (is_people(list))
                return list;
        } catch (const ContentError&) {
            // A number beyond a double, which only the reader itself refuses.
        }
    }
    return Json::array();
}

// The presence of one of these keys is enough, whatever its value. A map with only "profiles" is a
// plain list of people, for which import_doc_obj leaves stored settings and history alone.
bool is_whole_document(const Json& value) {
    if (!value.is_object())
        return false;
    for (const char* key : {"groups", "templates", "settings", "history"})
        if (value.contains(key))
            return true;
    return false;
}

// Stricter than is_whole_document, as it also asks for a profile list. Unreadable text gives
// nullopt, just like JSON of another shape.
std::optional<Json> whole_document(std::string_view text) {
    try {
        Json value = doc_schema::decode_json(text);
        if (is_whole_document(value) && member(value, "profiles").is_array())
            return value;
    } catch (const ContentError&) {
        // Not a whole document: the caller reads it as something else.
    }
    return std::nullopt;
}

// ---- merging -----------------------------------------------------------------

std::vector<std::string> detail::emptied_fields(const Json& stored, const Json& replacement) {
    // A list or map is filled when it has content, any other value when its text is not blank. A
    // field of spaces therefore does not count as something lost.
    auto filled = [](const Json& record, std::string_view key) {
        const Json& v = member(record, key);
        if (v.is_null())
            return false;
        if (v.is_structured())
            return !v.empty();
        return !text::is_blank(model::detail::text(v));
    };
    std::vector<std::string> out;
    static constexpr std::pair<std::string_view, std::string_view> FIELDS[] = {
        {"fullName", "フルネーム"},
        {"nickname", "ニックネーム"},
        {"streamUrl", "配信アカウントのリンク"},
        {"xUrl", "X のリンク"},
    };
    for (const auto& [key, label] : FIELDS)
        if (filled(stored, key) && !filled(replacement, key))
            out.emplace_back(label);

    // A link goes when no link of the replacement has its address.
    const Json& links = member(stored, "otherLinks");
    const Json& kept = member(replacement, "otherLinks");
    // Links are matched by trimmed address alone, so a new label or another order does not report
    // a link as lost.
    std::set<std::string, std::less<>> urls;
    if (kept.is_array())
        for (const Json& l : kept)
            urls.insert(text::trim(model::detail::text(member(l, "url"))));
    if (links.is_array())
        for (const Json& l : links) {
            const std::string url = text::trim(model::detail::text(member(l, "url")));
            if (url.empty() || urls.count(url))
                continue;
            const std::string label = text::trim(model::detail::text(member(l, "label")));
            out.push_back("「" + (label.empty() ? url : label) + "」のリンク");
        }

    // Keys outside CORE_KEYS are the user's extra ones and have no fixed label, so the key itself
    // names what is lost.
    if (stored.is_object()) {
        const auto& core = model::CORE_KEYS;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (std::find(core.begin(), core.end(), it.key()) == core.end() && filled(stored, it.key()) &&
                !filled(replacement, it.key()))
                out.push_back("「" + it.key() + "」の項目");
    }
    return out;
}

// The key under which two people count as the same name: folded text without any white space, so
// "山田 太郎" and "山田太郎" agree. An empty key means no usable name, and such a profile is not matched
// by name at all.
std::string detail::name_key(const Json& profile) {
    if (!profile.is_object())
        return {};
    auto it = profile.find("fullName");
    if (it == profile.end())
        return {};
    std::u32string folded = text::to_u32(model::detail::fold(*it));
    std::erase_if(folded, [](char32_t c) { return text::is_space(c); });
    return text::to_utf8(folded);
}

Said detail::said_of(const Json& raw) {
    Said said;
    if (!raw.is_object()) { // a bare text is a name
        said.keys.emplace("fullName");
        return said;
    }
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        const std::string& key = it.key();
        if (key == "links")
            said.keys.emplace("otherLinks");
        if (std::find(model::READING_ALIASES.begin(), model::READING_ALIASES.end(), key) !=
            model::READING_ALIASES.end())
            said.keys.emplace(model::READING_KEY);
        for (const auto& [field, sources] : model::detail::aliases())
            if (std::find(sources.begin(), sources.end(), key) != sources.end())
                said.keys.emplace(field);
        // Every other key stays in the record as it is, and so do aliases
        // such as "name" beside the field they fill.
        said.keys.emplace(key);
    }
    return said;
}

Json detail::overlay(const Json& stored, const Json& incoming, const Said& said) {
    if (!stored.is_object() || !incoming.is_object())
        return incoming;
    const auto& core = model::CORE_KEYS;
    auto is_core = [&](const std::string& key) {
        return std::find(core.begin(), core.end(), key) != core.end();
    };
    auto speaks = [&](const std::string& key) {
        return said.keys.count(key) || (!is_core(key) && incoming.contains(key)) ||
               (said.extras && !is_core(key) && key != model::READING_KEY);
    };
    Json out = Json::object();
    for (const std::string& key : core) {
        const Json& from = speaks(key) || !stored.contains(key) ? incoming : stored;
        if (from.contains(key))
            out[key] = from[key];
    }
    // The stored record's own keys stay in their place unless the incoming
    // record speaks of them; its new ones follow.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (is_core(it.key()))
            continue;
        if (!speaks(it.key()))
            out[it.key()] = it.value();
        else if (auto in = incoming.find(it.key()); in != incoming.end())
            out[it.key()] = *in;
    }
    for (auto it = incoming.begin(); it != incoming.end(); ++it)
        if (!is_core(it.key()) && !out.contains(it.key()))
            out[it.key()] = it.value();
    return out;
}

Json detail::merge_profiles(const Json& current, const Json& incoming, NameConflict name_conflict,
                            MergeCounts& counts, const std::vector<Said>* said) {
    Json list = current.is_array() ? current : Json::array();
    const bool overwrite = name_conflict == NameConflict::Overwrite;
    std::unordered_map<std::string, std::size_t> by_id;
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t i = 0; i < list.size(); ++i) {
        by_id.emplace(id_of(list[i]), i);
        if (std::string key = detail::name_key(list[i]); !key.empty())
            by_name[key].push_back(i);
    }
    if (!incoming.is_array())
        return list;

    // A stored person replaced twice in one import is listed once, with
    // what goes of the record that was stored.
    std::unordered_map<std::size_t, std::size_t> replaced_at;
    auto replace = [&](std::size_t pos, Json record) {
        if (const auto seen = replaced_at.find(pos); seen != replaced_at.end()) {
            Replacement& r = counts.replaced[seen->second];
            r.incoming = record;
            r.emptied = detail::emptied_fields(r.stored, record);
        } else {
            replaced_at.emplace(pos, counts.replaced.size());
            long long namesakes = 0;
            if (const std::string key = detail::name_key(list[pos]); !key.empty())
                if (auto named = by_name.find(key); named != by_name.end())
                    namesakes = static_cast<long long>(named->second.size()) - 1;
            counts.replaced.push_back(
                {list[pos], record, detail::emptied_fields(list[pos], record), namesakes});
        }
        list[pos] = std::move(record);
        ++counts.updated;
    };

    if (said && said->size() != incoming.size())
        said = nullptr;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        const Json& p = incoming[i];
        // What the file does not say of a person stays as it is stored.
        auto taken = [&](const Json& stored) { return said ? detail::overlay(stored, p, (*said)[i]) : p; };
        const std::string id = id_of(p);
        if (auto at = by_id.find(id); at != by_id.end()) {
            const Json& existing = list[at->second];
            if (same_value(existing, p)) {
                ++counts.skipped;
            } else if (overwrite) {
                Json record = taken(existing);
                if (same_value(existing, record))
                    ++counts.skipped;
                else
                    replace(at->second, std::move(record));
            } else {
                // An older copy must not undo what was changed since.
                counts.kept.emplace_back(p, existing);
                ++counts.skipped;
            }
            continue;
        }
        if (const std::string key = detail::name_key(p); !key.empty()) {
            if (auto named = by_name.find(key); named != by_name.end()) {
                const std::size_t pos = named->second.front();
                counts.conflicts.emplace_back(p, list[pos]);
                if (name_conflict == NameConflict::Skip) {
                    counts.moved_ids.emplace_back(id, id_of(list[pos]));
                    ++counts.skipped;
                    continue;
                }
                if (overwrite) {
                    Json copy = taken(list[pos]);
                    copy["id"] = list[pos]["id"];
                    counts.moved_ids.emplace_back(id, id_of(list[pos]));
                    replace(pos, std::move(copy));
                    continue;
                }
            }
        }
        list.push_back(p);
        by_id.emplace(id, list.size() - 1);
        ++counts.added;
    }
    return list;
}

// ---- the import operations ---------------------------------------------------

NameConflict name_conflict_of(std::string_view key) {
    // An unknown key falls back to Add, the choice that neither drops an incoming person nor
    // overwrites a stored one of the same name.
    for (const ConflictMode& m : CONFLICT_MODES)
        if (m.key == key)
            return m.conflict;
    return NameConflict::Add;
}

ImportMode import_mode_of(std::string_view key) {
    // Only the exact word "replace" selects the mode that discards the stored data; anything else
    // merges.
    return key == "replace" ? ImportMode::Replace : ImportMode::Merge;
}

namespace {

// What each incoming person's record says, in the order normalising keeps
// them (it drops the empty ones).
std::vector<Said> said_of_records(const Json& value) {
    std::vector<Said> out;
    if (const auto raw = doc_schema::extract_profiles(value, nullptr))
        for (const Json& rec : *raw)
            if (!model::is_empty(model::normalize_profile(rec)))
                out.push_back(detail::said_of(rec));
    return out;
}

// `every`, when given, is what each record says (the columns of a table);
// otherwise each record tells by its own keys.
ImportResult import_value(const Snapshot& held, const Json& value, ImportMode mode,
                          NameConflict name_conflict, const Said* every) {
    ImportResult r;
    Json incoming = doc_schema::normalize_doc(value, &r.warnings);
    r.total = static_cast<long long>(incoming["profiles"].size());
    r.whole = is_whole_document(value);
    if (r.whole) {
        note_unusable(value, "groups", "組み合わせ", incoming["groups"].size(), r.warnings);
        note_unusable(value, "templates", "書式", incoming["templates"].size(), r.warnings);
    }
    // The built-in templates come with the program; a copy in a file never
    // becomes one of the user's own.
    Json own_templates = Json::array();
    long long builtins = 0;
    for (const Json& t : incoming["templates"]) {
        if (id_of(t).starts_with("builtin."))
            ++builtins;
        else
            own_templates.push_back(t);
    }
    if (builtins > 0)
        r.warnings.push_back("組み込みの書式と同じ id の書式を " + std::to_string(builtins) +
                             " 件飛ばしました");

    const bool replace = mode == ImportMode::Replace;
    Json doc = doc_schema::blank_doc();
    if (!replace)
        for (const char* key : {"profiles", "groups", "templates", "settings", "history"})
            if (held.contains(key))
                doc[key] = held[key];

    if (replace) {
        doc["profiles"] = incoming["profiles"];
        doc["groups"] = incoming["groups"];
        doc["templates"] = std::move(own_templates);
        doc["history"] = by_time(incoming["history"]);
        if (value.is_object())
            if (auto s = value.find("settings"); s != value.end() && s->is_object())
                doc["settings"] = incoming["settings"];
        r.added = r.total;
        r.profiles = doc["profiles"];
        r.parts = std::move(doc);
        r.replaces = true;
        return r;
    }

    // Only an overwrite needs to know what the file leaves unsaid.
    std::vector<Said> said;
    if (name_conflict == NameConflict::Overwrite)
        said = every ? std::vector<Said>(incoming["profiles"].size(), *every) : said_of_records(value);
    MergeCounts counts;
    doc["profiles"] = detail::merge_profiles(doc["profiles"], incoming["profiles"], name_conflict, counts,
                                             name_conflict == NameConflict::Overwrite ? &said : nullptr);
    r.added = counts.added;
    r.updated = counts.updated;
    r.skipped = counts.skipped;
    r.conflicts = std::move(counts.conflicts);
    r.replaced = std::move(counts.replaced);
    r.kept = std::move(counts.kept);

    const bool overwrite = name_conflict == NameConflict::Overwrite;
    const std::unordered_set<std::string> people = ids_in(doc["profiles"]);
    Json groups = Json::array();
    for (const Json& g : incoming["groups"])
        groups.push_back(follow_moved(g, counts.moved_ids));
    merge_by_id(doc["groups"], groups, overwrite, r.groups, &people);
    merge_by_id(doc["templates"], own_templates, overwrite, r.templates, nullptr);

    // The user's own settings and history are never mixed with older ones:
    // they come from the file only into a Document that has none yet.
    if (r.whole) {
        if (auto s = value.find("settings"); s != value.end() && s->is_object() &&
                                             default_settings(doc["settings"]) &&
                                             !same_value(doc["settings"], incoming["settings"])) {
            doc["settings"] = incoming["settings"];
            r.settings_taken = true;
        }
        const Json& history = member(doc, "history");
        if ((!history.is_array() || history.empty()) && !incoming["history"].empty()) {
            r.history_taken = static_cast<long long>(incoming["history"].size());
            doc["history"] = by_time(incoming["history"]);
        }
    }

    r.profiles = doc["profiles"];
    for (const char* key : {"profiles", "groups", "templates", "settings", "history"})
        if (doc[key] != held[key])
            r.parts[key] = std::move(doc[key]);
    return r;
}

} // namespace

ImportResult import_doc_obj(const Snapshot& held, const Json& value, ImportMode mode,
                            NameConflict name_conflict) {
    return import_value(held, value, mode, name_conflict, nullptr);
}

ImportResult import_profiles(const Snapshot& held, const Json& profiles, ImportMode mode,
                             NameConflict name_conflict) {
    return import_doc_obj(held, Json{{"profiles", profiles}}, mode, name_conflict);
}

ImportResult import_json(const Snapshot& held, std::string_view text, ImportMode mode,
                         NameConflict name_conflict) {
    Json value;
    try {
        value = doc_schema::decode_json(text);
    } catch (const ContentError& e) {
        return failed(std::string("JSON として読めません（") + e.what() + "）");
    } catch (const std::exception& e) {
        return failed(std::string("読み込みに失敗しました（") + e.what() + "）");
    }
    return import_doc_obj(held, value, mode, name_conflict);
}

ImportResult import_csv(const Snapshot& held, std::string_view text, ImportMode mode,
                        NameConflict name_conflict) {
    if (text::is_blank(text))
        return failed("中身が空です");
    Json rows;
    csv::TableKeys columns;
    try {
        rows = csv::parse_csv_rows(text, &columns);
    } catch (const std::exception& e) {
        return failed(std::string("CSV として読めません（") + e.what() + "）");
    }
    if (rows.empty())
        return failed("データの行がありません（見出し行だけのようです）");
    Said said;
    said.keys.insert(columns.keys.begin(), columns.keys.end());
    said.extras = columns.extras;
    return import_value(held, Json{{"profiles", std::move(rows)}}, mode, name_conflict, &said);
}

ImportResult import_file(const Snapshot& held, const Path& path, ImportMode mode,
                         NameConflict name_conflict) {
    std::string text;
    try {
        text = safeio::read_text_file(path);
    } catch (const std::exception& e) {
        return failed(std::string("ファイルを開けません（") + e.what() + "）");
    }
    if (text::ascii_lower(platform::path_text(path.filename())).ends_with(".csv"))
        return import_csv(held, text, mode, name_conflict);
    const std::string rest = text::trim_left(strip_boms(text));
    if (!rest.empty() && (rest.front() == '[' || rest.front() == '{' || rest.front() == '"'))
        return import_json(held, text, mode, name_conflict);
    return import_csv(held, text, mode, name_conflict);
}

} // namespace mf::import_data
