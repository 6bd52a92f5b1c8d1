// The twelve ready-made templates, the placeholder help tables and the two
// sample people of the editor's preview. Constant data; callers get copies.
#include "features/template/sites.h"
#include "features/template/template.h"

#include "base/text.h"

#include <algorithm>

namespace mf::tpl {

namespace {

// The views point at string literals, which lets the table be constexpr and last as long as the
// program. A part a template doesn't use is an empty string.
struct Builtin {
    std::string_view id, name, desc, header, block, footer, link_format;
};

// The order here is the order of every list that shows them.
constexpr Builtin kBuiltins[] = {
    {"builtin.standard", "標準", "名前・配信・X・その他リンクを並べる、いちばん基本の形。", "",
     "{fullName}\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n", "", "{label}: {url}"},
    {"builtin.numbered", "番号つき", "出演順に番号を振る。人数が多いとき、数えやすい。", "",
     "{index}. {fullName}\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n", "", "{label}: {url}"},
    {"builtin.headline", "見出しつき（▼）", "先頭に「本日のコラボメンバー」の見出しを置く。告知らしくなる。",
     "【本日のコラボメンバー（{count}名）】\n\n",
     "▼{fullName}[（{nickname}）]\n{platform}\u3000{streamUrl}\nX\u3000{xUrl}\n{links}\n\n", "",
     "{label}\u3000{url}"},
    {"builtin.divider", "区切り線つき", "1人ずつ線で区切る。少人数で、ひとりずつ丁寧に紹介したいとき。",
     "────────────────\n",
     "{fullName}[（{nickname}）]\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n────────────────\n", "",
     "{label}: {url}"},
    {"builtin.bullet", "箇条書き（・と└）", "名前にリンクをぶら下げる。リンクが多い人でも縦にそろう。", "",
     "・{fullName}[（{nickname}）]\n\u3000└ {platform}: {streamUrl}\n\u3000└ X: {xUrl}\n\u3000└ {links}\n\n",
     "", "{label}: {url}"},
    {"builtin.emoji", "絵文字つき（🎥🐦🔗）", "何のリンクか一目で分かる。配信者の概要欄でいちばんよく見る形。",
     "", "🎤 {fullName}[（{nickname}）]\n🎥 {platform}: {streamUrl}\n🐦 X: {xUrl}\n{links}\n\n", "",
     "🔗 {label}: {url}"},
    {"builtin.honorific", "敬称つき（さん）", "名前に「さん」を付ける。目上の方や、お仕事のコラボのとき。",
     "", "{fullName} さん\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n", "", "{label}: {url}"},
    {"builtin.compact", "コンパクト（1人1行）", "1人を1行に詰める。大人数のとき、5000字に収めたいとき。", "",
     "{fullName}[\u3000→\u3000{streamUrl}]\n", "", "{label}: {url}"},
    {"builtin.handle", "@ハンドルつき", "X の @なまえ を名前の横に出す。あとで検索してもらいやすい。", "",
     "{fullName}[\u3000{xHandle}]\n{platform}: {streamUrl}\n{links}\n\n", "", "{label}: {url}"},
    {"builtin.sns", "名前とXだけ（SNS投稿用）", "名前と X のリンクだけ。告知のポストにそのまま貼れる。",
     "本日は{names}さんとコラボします！\n\n", "{fullName}[\u3000{xUrl}]\n", "", "{label}: {url}"},
    {"builtin.hashtag", "X告知（ハッシュタグつき）",
     "短めの告知ポスト。ハッシュタグで知らない人にも拾ってもらう。",
     "{date}\u3000コラボ配信します！\n出演：{names}\n\n", "{fullName}[\u3000{xHandle}]\n",
     "\n#コラボ配信 #生配信", "{label}: {url}"},
    {"builtin.bilingual", "英語併記（海外向け）",
     "見出しと締めを日英で書く。海外の視聴者にも読ませたいとき。",
     "▼ コラボメンバー / Collab Members（{count}）\n\n",
     "{fullName}[（{nickname}）]\n\u3000Stream（{platform}）: {streamUrl}\n\u3000X: {xUrl}\n{links}\n\n",
     "ご視聴ありがとうございました。\nThank you for watching!\n", "\u3000{label}: {url}"},

};

// default_template returns row 0 while is_standard compares with DEFAULT_TEMPLATE_ID. These checks
// tie the two together: putting another row first, or changing the text of the row or of a
// constant alone, stops the build.
static_assert(kBuiltins[0].id == DEFAULT_TEMPLATE_ID);
static_assert(kBuiltins[0].block == STANDARD_BLOCK);
static_assert(kBuiltins[0].link_format == DEFAULT_LINK_FORMAT);

// The built-ins written as X posts; every other one is a YouTube description
// and, like every older template, carries no target.
std::string_view target_of(std::string_view id) {
    // The ids are repeated here by hand, so renaming either template in the table means changing
    // this line too; otherwise it would silently lose its target.
    return id == "builtin.sns" || id == "builtin.hashtag" ? SITE_X : std::string_view();
}

// Builds a new object with its own strings on every call, so a caller may change the result
// without touching the table.
Json make_template(const Builtin& b) {
    Json t = Json::object();
    t["id"] = std::string(b.id);
    t["name"] = std::string(b.name);
    t["desc"] = std::string(b.desc);
    t["header"] = std::string(b.header);
    t["block"] = std::string(b.block);
    t["footer"] = std::string(b.footer);
    t["link_format"] = std::string(b.link_format);
    // The key is left out altogether when there is no target, rather than stored as an empty
    // string.
    if (const std::string_view target = target_of(b.id); !target.empty())
        t["target"] = std::string(target);
    return t;
}

Json link(const char* label, const char* url) {
    Json l = Json::object();
    l["label"] = label;
    l["url"] = url;
    return l;
}

// Writes every key even when a value is empty: callers pass "" or an empty array for what a person
// lacks.
Json profile(const char* id, const char* full_name, const char* nickname, const char* platform,
             const char* stream_url, const char* x_url, Json other_links) {
    Json p = Json::object();
    p["id"] = id;
    p["fullName"] = full_name;
    p["nickname"] = nickname;
    p["platform"] = platform;
    p["streamUrl"] = stream_url;
    p["xUrl"] = x_url;
    p["otherLinks"] = std::move(other_links);
    return p;
}

} // namespace

// kBuiltins is a compile-time constant and thus ready before this runs, so the two lists built
// from it don't depend on the order of initialisation.
const Json BUILTIN = [] {
    Json out = Json::array();
    for (const Builtin& b : kBuiltins)
        out.push_back(make_template(b));
    return out;
}();

// Follows the same table as BUILTIN, so entry i of one belongs to entry i of the other.
const std::vector<std::string> BUILTIN_IDS = [] {
    std::vector<std::string> out;
    for (const Builtin& b : kBuiltins)
        out.emplace_back(b.id);
    return out;
}();

// These placeholders concern one person; the next table holds those about the whole selection or
// the day.
const std::vector<HelpRow> PLACEHOLDER_HELP{
    {"{fullName}", "フルネーム（必須）"},
    {"{nickname}", "ニックネーム（概要欄には出ない呼び名）"},
    {"{platform}", "YouTube などのサイト名"},
    {"{streamUrl}", "配信アカウントのリンク"},
    {"{xUrl}", "X（Twitter）のリンク"},
    {"{xHandle}", "X の @なまえ"},
    {"{youtubeHandle}", "配信リンクが YouTube の @ リンクのときの @ハンドル（概要欄ではチャンネルへのリンクになる）"},
    {"{links}", "その他リンク（1本ずつ改行して並ぶ）"},
    {"{index}", "並び順の番号（1から）"},
};

// The date is a fixed example of the format, not today's date.
const std::vector<HelpRow> PLACEHOLDER_HELP_GLOBAL{
    {"{count}", "選んだ人数"},
    {"{names}", "全員のフルネームを「、」でつないだもの"},
    {"{date}", "今日の日付（2026/09/03）"},
};

// Both concern a single link, and in the built-ins above they occur only in link_format.
const std::vector<HelpRow> PLACEHOLDER_HELP_LINK{
    {"{label}", "リンク名"},
    {"{url}", "リンクの URL"},
};

// Returns the display names, not the ids, in table order. The key is the bare word, as in the call
// from used_by_note, not the form with braces.
std::vector<std::string> builtins_using(std::string_view key) {
    std::vector<std::string> names;
    for (const Builtin& b : kBuiltins)
        for (std::string_view part : {b.header, b.block, b.footer, b.link_format}) {
            const auto keys = tokens_in(part);
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                names.emplace_back(b.name);
                // Leaves only the loop over the four parts, so a template that uses the key in
                // several of them is still listed once.
                break;
            }
        }
    return names;
}

// Expects the braces, unlike builtins_using, and returns an empty note for every other
// placeholder. The names are gathered from the table at each call, so a template that starts or
// stops using the nickname changes the note by itself.
std::string used_by_note(std::string_view placeholder) {
    // Only the nickname needs telling: the form keeps it as a call name,
    // and some of the built-ins print it.
    if (placeholder != "{nickname}")
        return {};
    std::string names;
    for (const std::string& name : builtins_using("nickname"))
        names += (names.empty() ? "" : "、") + name;
    return names.empty() ? std::string() : "次の見本では概要欄に出ます：" + names;
}

Json all_builtins() {
    return BUILTIN;
}

Json builtin_copy(std::string_view id) {
    for (const Builtin& b : kBuiltins)
        if (b.id == id)
            return make_template(b);
    // An unknown id gives JSON null, which callers have to tell apart from a template object.
    return nullptr;
}

Json default_template() {
    return make_template(kBuiltins[0]);
}

bool is_standard(const Json& tmpl) {
    // Only the id decides, so a template that keeps the standard id but has other text still
    // counts as standard.
    return tmpl.is_object() && !tmpl.empty() && text::field_raw(tmpl, "id") == DEFAULT_TEMPLATE_ID;
}

// Tries the template's own words first, then the built-in with the same id, and gives up with an
// empty text. An object holding just the id "builtin.compact" gets the description from that row
// of the table.
std::string describe(const Json& tmpl) {
    if (!tmpl.is_object() || tmpl.empty())
        return {};
    std::string own = text::field_raw(tmpl, "desc");
    if (!own.empty())
        return own;
    // A template that carries a built-in's id but no words of its own is
    // described by the original.
    const std::string id = text::field_raw(tmpl, "id");
    for (const Builtin& b : kBuiltins)
        if (b.id == id)
            return std::string(b.desc);
    return {};
}

Json sample_profiles() {
    // Sample 2 lacks a nickname, an X URL and other links, so the preview
    // shows what vanishes as well as what is filled.
    Json out = Json::array();
    out.push_back(profile("sample1", "山田 太郎", "タロウ", "YouTube", "https://www.youtube.com/@taro",
                          "https://x.com/taro", Json::array({link("BOOTH", "https://taro.booth.pm/")})));
    // The missing values are empty rather than absent, so both people have the same keys.
    out.push_back(
        profile("sample2", "鈴木 花子", "", "Twitch", "https://www.twitch.tv/hanako", "", Json::array()));
    return out;
}

} // namespace mf::tpl
