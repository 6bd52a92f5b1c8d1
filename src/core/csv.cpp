// The CSV table of profiles: written for spreadsheet programs, read back
// leniently.
#include "core/csv.h"

#include "base/text.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/model.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace mf::csv {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A cell holds a text as it is; anything else in its text form.
std::string cell_text(const Json& v) {
    return v.is_string() ? v.get<std::string>() : text::text_of(v);
}

bool is_core_key(const std::string& key) {
    const auto& core = model::CORE_KEYS;
    return std::find(core.begin(), core.end(), key) != core.end();
}

// Quotes a value only when it holds a comma, a quotation mark or a line end. Marks inside are
// doubled, so a"b is written as "a""b", which CsvReader::field turns back into a"b.
void put_field(std::string& out, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(value);
        return;
    }
    out.push_back('"');
    for (char c : value) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void put_record(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(',');
        put_field(out, fields[i]);
    }
    out.append("\r\n");
}

// Builds the one spelling of the link columns, link2_url for n = 2, that the writer, row_record
// and table_keys share. Numbers start at 1.
std::string link_column(std::size_t n, std::string_view part) {
    return "link" + std::to_string(n) + "_" + std::string(part);
}

// ---- the reader --------------------------------------------------------------

class CsvReader {
public:
    // The reader keeps only a view, so the text must outlive it; the records it returns own their
    // cells.
    explicit CsvReader(std::string_view text) : s_(text) {}

    std::vector<std::vector<std::string>> records() {
        std::vector<std::vector<std::string>> out;
        while (pos_ < s_.size()) {
            if (at_line_end()) { // an empty line holds no record
                eat_line_end();
                continue;
            }
            // Here pos_ is inside the text and not at a line end, so record() consumes at least
            // one character and the loop comes to an end.
            out.push_back(record());
        }
        return out;
    }

private:
    // This and eat_line_end read s_[pos_] unchecked: a caller must first know that pos_ is inside
    // the text.
    bool at_line_end() const { return s_[pos_] == '\r' || s_[pos_] == '\n'; }

    // CR LF, LF or CR: one line end.
    void eat_line_end() {
        if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n')
            ++pos_;
        ++pos_;
        ++line_;
    }

    void add(std::string& field, char c) {
        if (c == '\0')
            throw ContentError(std::to_string(line_) +
                               " 行目に NUL 文字があります（文字のファイルではないようです）");
        // The limit counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are left
        // out, so あ with its three bytes counts once. A field of exactly CSV_FIELD_MAX characters
        // passes, and the next one throws.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars_ > CSV_FIELD_MAX)
            throw ContentError(std::to_string(field_line_) + " 行目の項目が長すぎます（" +
                               std::to_string(CSV_FIELD_MAX) + " 文字まで）");
        field.push_back(c);
    }

    // One record, from its first character to its line end (or the end).
    std::vector<std::string> record() {
        std::vector<std::string> fields;
        for (;;) {
            fields.push_back(field());
            if (pos_ >= s_.size())
                return fields;
            if (s_[pos_] == ',') {
                // A comma promises one more field, even at the end of the text: "a," gives two
                // fields, the second empty.
                ++pos_;
                continue;
            }
            eat_line_end();
            return fields;
        }
    }

    // One field; stops before the comma or line end that follows it.
    std::string field() {
        std::string f;
        chars_ = 0;
        // line_ moves on over line breaks inside quotes, so the starting line is kept apart. The
        // messages about an unclosed or overlong field then point to where it began, not to where
        // reading stopped.
        field_line_ = line_;
        if (pos_ < s_.size() && s_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    throw ContentError(std::to_string(field_line_) +
                                       " 行目で始まる引用符が閉じられていません");
                const char c = s_[pos_];
                if (c == '"') {
                    // The doubled mark has to be looked for before the closing one. In "a""b" the
                    // second mark is followed by a third, so one mark is added and the field goes
                    // on; a mark followed by anything else closes it.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
                        add(f, '"');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c == '\r' || c == '\n') {
                    // A line end inside quotes is a line break of the value:
                    // whichever of CR LF, LF or CR the file used, the
                    // program's own is LF.
                    eat_line_end();
                    add(f, '\n');
                    continue;
                }
                add(f, c);
                ++pos_;
            }
        }
        // Unquoted text, or what follows a closing quotation mark: taken as is.
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ',' || c == '\r' || c == '\n')
                break;
            add(f, c);
            ++pos_;
        }
        return f;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t field_line_ = 1;
    std::size_t chars_ = 0;
};

// Column name -> its positions; of repeated names the last present one counts.
class Columns {
public:
    explicit Columns(const std::vector<std::string>& header) {
        for (std::size_t i = 0; i < header.size(); ++i)
            at_[header[i]].push_back(i);
    }
    const std::string* cell(const std::vector<std::string>& row, const std::string& name) const {
        auto it = at_.find(name);
        if (it == at_.end())
            return nullptr;
        // Goes through the positions from the last to the first, skipping those beyond a short
        // row: with the header url,url and a row of one cell, the first column answers. A null
        // result means no such cell, which callers tell apart from an empty one.
        for (auto i = it->second.rbegin(); i != it->second.rend(); ++i)
            if (*i < row.size())
                return &row[*i];
        return nullptr;
    }

private:
    std::unordered_map<std::string, std::vector<std::size_t>> at_;
};

// Gives nothing for a blank cell, and also for broken or too deeply nested JSON. One bad cell
// therefore costs only its own contents and does not refuse the whole table.
std::optional<Json> cell_json(const std::string& cell) {
    const std::string trimmed = text::trim(cell);
    if (trimmed.empty())
        return std::nullopt;
    try {
        return doc_schema::detail::parse_json(trimmed, CELL_JSON_DEPTH);
    } catch (const ContentError&) {
        return std::nullopt;
    }
}

Json row_record(const Columns& columns, const std::vector<std::string>& row) {
    Json rec = Json::object();
    // Each base column gets a member, an empty text when the cell is missing, so the record has
    // the same base keys whatever the header holds.
    for (std::string_view col : CSV_BASE_COLUMNS) {
        const std::string* cell = columns.cell(row, std::string(col));
        rec[std::string(col)] = cell ? *cell : std::string();
    }

    // The reading, under its own name or one of the names spreadsheets use.
    for (std::string_view col : READING_COLUMNS)
        if (const std::string* cell = columns.cell(row, std::string(col)); cell && !text::is_blank(*cell)) {
            rec[std::string(model::READING_KEY)] = text::trim(*cell);
            break;
        }

    Json links = Json::array();
    // Numbers are tried until one has neither a label nor a url cell. A gap ends the search: with
    // link1 and link3 columns but no link2, link3 is not read. An empty url cell is different; it
    // skips that link and the search goes on.
    for (std::size_t n = 1;; ++n) {
        const std::string* label = columns.cell(row, link_column(n, "label"));
        const std::string* url = columns.cell(row, link_column(n, "url"));
        if (!label && !url)
            break;
        std::string u = url ? text::trim(*url) : std::string();
        if (u.empty())
            continue;
        links.push_back(Json{{"label", label ? text::trim(*label) : std::string()}, {"url", std::move(u)}});
    }
    // The JSON cell is a fallback, looked at only when no numbered column gave a link, so the two
    // sources are not mixed.
    if (links.empty())
        if (const std::string* cell = columns.cell(row, "otherLinks"))
            if (auto parsed = cell_json(*cell); parsed && parsed->is_array())
                links = std::move(*parsed);
    rec["otherLinks"] = std::move(links);

    // Runs last on purpose: a key already in the record wins over the same key in the JSON, so a
    // visible column cannot be overridden by it. A "reading" in the JSON is taken only if no
    // reading column had text.
    if (const std::string* cell = columns.cell(row, std::string(CSV_EXTRA_COLUMN)))
        if (auto parsed = cell_json(*cell); parsed && parsed->is_object())
            for (auto it = parsed->begin(); it != parsed->end(); ++it)
                if (!rec.contains(it.key()))
                    rec[it.key()] = std::move(it.value());
    return rec;
}

// Drops rows whose cells are all empty, such as a line of bare commas. The record must come from
// row_record, which always sets "otherLinks": operator[] on a const object needs the key to exist.
bool worth_keeping(const Json& rec) {
    if (!rec["otherLinks"].empty())
        return true;
    for (auto it = rec.begin(); it != rec.end(); ++it)
        if (it.key() != "otherLinks" && !text::text_of(it.value()).empty())
            return true;
    return false;
}

} // namespace

// A one-line dump() puts no space after commas and colons, so objects and arrays are walked here
// and only keys and scalars go to dump(). {"a":[1,2]} comes out as {"a": [1, 2]}. Broken UTF-8 is
// replaced instead of throwing.
std::string detail::one_line_json(const Json& value) {
    auto quoted = [](const std::string& s) {
        return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out.append(", ");
            first = false;
            out.append(quoted(it.key())).append(": ").append(detail::one_line_json(it.value()));
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const Json& e : value) {
            if (!first)
                out.append(", ");
            first = false;
            out.append(detail::one_line_json(e));
        }
        return out + "]";
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string csv_of(const Json& profiles) {
    // The columns depend on the whole list, so it is walked first for the longest link list and
    // for any reading. Only then can the header be written, and every row filled to the same
    // width.
    std::size_t widest = 0;
    if (profiles.is_array())
        for (const Json& p : profiles)
            if (const Json& links = member(p, "otherLinks"); links.is_array())
                widest = std::max(widest, links.size());

    // A column for the reading only where someone has one.
    bool readings = false;
    if (profiles.is_array())
        for (const Json& p : profiles)
            readings = readings || !text::text_of(member(p, model::READING_KEY)).empty();

    std::string out;
    std::vector<std::string> header(CSV_BASE_COLUMNS.begin(), CSV_BASE_COLUMNS.end());
    if (readings)
        header.emplace_back(model::READING_KEY);
    for (std::size_t n = 1; n <= widest; ++n) {
        header.push_back(link_column(n, "label"));
        header.push_back(link_column(n, "url"));
    }
    header.emplace_back(CSV_EXTRA_COLUMN);
    put_record(out, header);
    if (!profiles.is_array())
        return out;

    for (const Json& p : profiles) {
        std::vector<std::string> row;
        row.reserve(header.size());
        for (std::string_view col : CSV_BASE_COLUMNS)
            row.push_back(cell_text(member(p, col)));
        if (readings)
            row.push_back(cell_text(member(p, model::READING_KEY)));
        const Json& links = member(p, "otherLinks");
        for (std::size_t n = 0; n < widest; ++n) {
            // Pads a person with fewer links than the widest: with widest = 3 and one link, two
            // empty pairs follow. Without them the extra_json cell would slide under a link
            // column.
            if (!links.is_array() || n >= links.size()) {
                row.emplace_back();
                row.emplace_back();
            } else if (links[n].is_object()) {
                row.push_back(cell_text(member(links[n], "label")));
                row.push_back(cell_text(member(links[n], "url")));
            } else {
                // A link that is no object, such as a bare address text, goes under the url column
                // with an empty label.
                row.emplace_back();
                row.push_back(cell_text(links[n]));
            }
        }
        // Collects the keys that have no column of their own. A reading key lands here only when
        // the table has no reading column, that is, when its text is empty for everyone.
        Json extra = Json::object();
        if (p.is_object())
            for (auto it = p.begin(); it != p.end(); ++it)
                if (!is_core_key(it.key()) && !(readings && it.key() == model::READING_KEY))
                    extra[it.key()] = it.value();
        row.push_back(extra.empty() ? std::string() : detail::one_line_json(extra));
        put_record(out, row);
    }
    return out;
}

std::vector<std::vector<std::string>> detail::read_csv(std::string_view text) {
    return CsvReader(text).records();
}

namespace {

TableKeys table_keys(const std::vector<std::string>& header) {
    TableKeys out;
    // Names must match exactly, as they do in Columns: "ID" or a name with a space before it
    // counts as no column.
    auto has = [&](std::string_view name) {
        return std::find(header.begin(), header.end(), name) != header.end();
    };
    for (std::string_view col : CSV_BASE_COLUMNS)
        if (has(col))
            out.keys.emplace_back(col);
    if (std::any_of(READING_COLUMNS.begin(), READING_COLUMNS.end(), has))
        out.keys.emplace_back(model::READING_KEY);
    // The links are read from link1_label / link1_url on, or from an
    // "otherLinks" cell.
    if (has("otherLinks") || has(link_column(1, "label")) || has(link_column(1, "url")))
        out.keys.emplace_back("otherLinks");
    out.extras = has(CSV_EXTRA_COLUMN);
    return out;
}

} // namespace

Json parse_csv_rows(std::string_view text, TableKeys* header) {
    // A mark left in place would become part of the first column's name, and "id" would not be
    // found. Repeated marks are all removed.
    while (text.starts_with(BOM))
        text.remove_prefix(BOM.size());
    Json out = Json::array();
    if (text::is_blank(text))
        return out;
    const auto records = detail::read_csv(text);
    if (records.empty())
        return out;
    const Columns columns(records.front());
    // Filled only once there is a header record; for a blank text the caller's TableKeys stays as
    // it was.
    if (header)
        *header = table_keys(records.front());
    for (std::size_t i = 1; i < records.size(); ++i) {
        Json rec = row_record(columns, records[i]);
        if (worth_keeping(rec))
            out.push_back(std::move(rec));
    }
    return out;
}

Json parse_csv_text(std::string_view text) {
    return model::normalize_profiles(parse_csv_rows(text));
}

} // namespace mf::csv
