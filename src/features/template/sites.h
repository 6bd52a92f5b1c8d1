#pragma once
// How each site where a text is pasted measures it: X's weighted count
// (its published counting rules: NFC first, weights by code point, 23 for a
// link, 2 for an emoji sequence) and Bluesky's graphemes and bytes. A YouTube
// description is counted in code points by `stats`.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mf::tpl {

inline constexpr std::string_view SITE_YOUTUBE = "youtube";
inline constexpr std::string_view SITE_X = "x";
inline constexpr std::string_view SITE_BLUESKY = "bluesky";

inline constexpr int X_LIMIT = 280;             // weighted
inline constexpr int X_LINK_WEIGHT = 23;        // every link, whatever its length
inline constexpr int BLUESKY_LIMIT = 300;       // grapheme clusters
inline constexpr int BLUESKY_BYTE_LIMIT = 3000; // UTF-8

struct XCount {
    std::size_t weighted = 0;
    std::size_t links = 0;      // links found, each weighing X_LINK_WEIGHT
    bool invalid_chars = false; // U+FFFE, U+FEFF or U+FFFF
    bool over = false;          // weighted above X_LIMIT
    // The same count in full-width characters, as Japanese counters show it.
    std::size_t full_width() const { return (weighted + 1) / 2; }
    bool valid() const { return !invalid_chars && !over && weighted > 0; }
};
XCount x_count(std::string_view text);

struct BlueskyCount {
    std::size_t graphemes = 0;
    std::size_t bytes = 0;
    bool over_graphemes() const { return graphemes > static_cast<std::size_t>(BLUESKY_LIMIT); }
    bool over_bytes() const { return bytes > static_cast<std::size_t>(BLUESKY_BYTE_LIMIT); }
    bool over() const { return over_graphemes() || over_bytes(); }
};
BlueskyCount bluesky_count(std::string_view text);

// The count line for a site ("youtube", "x", "bluesky"; anything else is
// YouTube), and whether the text is over that site's limit.
std::string site_stats_text(std::string_view text, std::string_view site);
bool site_over(std::string_view text, std::string_view site);

namespace detail {
// Links as X finds them, as [begin, end) positions in code points of `text`
// (already in NFC).
struct Span {
    std::size_t begin = 0, end = 0;
    bool operator==(const Span&) const = default;
};
std::vector<Span> x_links(std::u32string_view text);
} // namespace detail

} // namespace mf::tpl
