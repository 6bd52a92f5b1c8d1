#include "core/store.h"

#include "base/text.h"
#include "core/calendar.h"
#include "core/data_folder.h"
#include "core/doc_schema.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <tuple>

namespace mf::store {

namespace {

// Bytes by length and two independent 64-bit hashes.
struct Fingerprint {
    std::size_t size = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Fingerprint&) const = default;
};

// data.json as this run last read or wrote it, and the Document it held
// then: the version both sides had, for a merge with a change from outside.
struct Known {
    Path path;
    bool present = false;
    Fingerprint print;
    document::Snapshot base;
    std::string saved_at; // its own savedAt stamp
};

struct State {
    std::optional<Path> override_dir;
    std::optional<Known> known;
    std::optional<std::string> last_error;
    bool readonly = false;
    // Set for the whole run when the single-instance lock could not be taken.
    std::optional<std::string> held_read_only;
    // The list of profiles last known to be normalised (as a load made it, or
    // as a save found it), which the next save writes as it is while the
    // Document still holds that very list.
    std::weak_ptr<const Json> normalised_profiles;
};

State& state() {
    static State s;
    return s;
}

// Guards the fields of State. The window reads them (is_readonly, the
// folder) while the writer's thread is in the middle of a save.
std::mutex& state_mutex() {
    static std::mutex lock;
    return lock;
}

// Held for the whole of a load, a save and the removal of leftovers, so that
// the writer's thread and the window's never work on the files at once.
std::mutex& file_mutex() {
    static std::mutex lock;
    return lock;
}

using calendar::date_stamp;
using calendar::file_stamp;
using calendar::iso_time;
using calendar::now;

platform::FileSystem& fs() {
    return platform::file_system();
}

// Whether a file may be there: false only when the system says it is not.
// When it cannot say, the read that follows tells, with its own retries, so
// one refused query never passes over a file that holds the user's data.
bool may_exist(const Path& path) {
    try {
        return fs().exists(path);
    } catch (const std::exception&) {
        return true;
    }
}

std::string name_text(const Path& p) {
    return platform::path_text(p.filename());
}

// Counts the profiles of a document's JSON text without building it: the
// length of a top-level list, or of the top-level "profiles" list (the last
// one, as a parser keeps the last of repeated keys). Nothing when the text is
// not JSON. Saving does this twice, for the outgoing file and the backup.
class ProfileCounter : public nlohmann::json_sax<Json> {
public:
    std::size_t count = 0;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (depth_ > 0)
            value();
        ++depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1 && top_is_object_) {
            next_is_profiles_ = k == "profiles";
            if (next_is_profiles_)
                count = 0;
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && top_is_object_ && next_is_profiles_)
            counting_depth_ = 2;
        value();
        if (depth_ == 0)
            counting_depth_ = 1;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        if (depth_ + 1 == counting_depth_)
            counting_depth_ = -1;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool value() {
        if (depth_ == 0)
            top_is_object_ = false;
        if (depth_ == counting_depth_)
            ++count;
        if (depth_ == 1)
            next_is_profiles_ = false;
        return true;
    }
    int depth_ = 0;
    int counting_depth_ = -1;
    bool top_is_object_ = true;
    bool next_is_profiles_ = false;
};

std::optional<std::size_t> count_profiles_text(std::string_view text) {
    ProfileCounter counter;
    try {
        if (!Json::sax_parse(text, &counter))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return counter.count;
}

// The profile counts of texts that this run wrote itself, by fingerprint:
// a save reads back the data.json and the backup that earlier saves wrote,
// and they need not be parsed again to be counted. The fingerprint is the
// length and two independent 64-bit hashes of the bytes; only texts that are
// UTF-8 without a byte order mark are entered, so that a known text is read
// exactly as an unknown one would be.
Fingerprint fingerprint_of(std::string_view bytes) {
    Fingerprint f;
    f.size = bytes.size();
    f.first = std::hash<std::string_view>{}(bytes);
    // FNV-1a over 8-byte words, then the rest byte by byte.
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    f.second = h;
    return f;
}

class KnownCounts {
public:
    std::optional<std::size_t> find(const Fingerprint& f) const {
        for (const auto& e : entries_)
            if (e && e->first == f)
                return e->second;
        return std::nullopt;
    }
    void remember(const Fingerprint& f, std::size_t count) {
        if (find(f))
            return;
        entries_[next_] = std::make_pair(f, count);
        next_ = (next_ + 1) % entries_.size();
    }

private:
    std::array<std::optional<std::pair<Fingerprint, std::size_t>>, 4> entries_;
    std::size_t next_ = 0;
};

KnownCounts& known_counts() {
    static KnownCounts known;
    return known;
}

// Bytes read from disk with what they are and how many profiles they hold:
// as UTF-8 (one leading mark dropped) when they are, as they were when not,
// and then without a count.
struct Counted {
    std::string bytes;
    bool utf8 = false;
    std::optional<std::size_t> count;
};

std::size_t count_profiles(const Json& v) {
    if (v.is_array())
        return v.size();
    if (v.is_object())
        if (auto it = v.find("profiles"); it != v.end() && it->is_array())
            return it->size();
    return 0;
}

const std::string READONLY_TAIL = "★データは無事です。中身には一切触っていません。\n"
                                  "\u3000このまま保存すると消えてしまうので、保存を止めています。\n"
                                  "\u3000ファイル →「データをもう一度読み込む」で再開できます。";

std::string access_message(const std::string& os_text) {
    return "data.json を読めませんでした（" + os_text +
           "）。\n"
           "このアプリをもう一つ起動していませんか？ また、OneDrive の同期やウイルス対策ソフトが\n"
           "一時的にファイルを掴んでいることもあります。\n\n" +
           READONLY_TAIL;
}

// A Document read from one file, with the fingerprint of its bytes and its
// own savedAt stamp (which the normalised Document no longer carries).
struct ReadDoc {
    Json doc;
    Fingerprint print;
    std::string saved_at;
};

// The text of bytes read from disk, decoded as read_text_file decodes.
std::string text_of(std::string bytes) {
    const std::size_t mark = std::string_view(bytes).starts_with("\xEF\xBB\xBF") ? 3 : 0;
    if (text::is_valid_utf8(std::string_view(bytes).substr(mark))) {
        bytes.erase(0, mark);
        return bytes;
    }
    return safeio::decode_text(bytes);
}

ReadDoc parse_doc_bytes(std::string bytes) {
    ReadDoc out;
    out.print = fingerprint_of(bytes);
    // The text goes before the records are normalised, and they are
    // normalised in place: the parsed value is all that is held.
    Json parsed = doc_schema::decode_json(text_of(std::move(bytes)));
    if (parsed.is_object())
        if (const auto it = parsed.find("savedAt"); it != parsed.end() && it->is_string())
            out.saved_at = it->get<std::string>();
    out.doc = doc_schema::normalize_doc(std::move(parsed));
    return out;
}

ReadDoc read_doc_full(const Path& path) {
    // A size that cannot be asked is no reason to give up: the read below is
    // retried and bounded by the same limit. A backup is read only once, so
    // one refused query would otherwise pass over a good backup.
    std::uint64_t size = 0;
    try {
        size = fs().file_size(path);
    } catch (const AccessError&) {
        // Read anyway: the read itself is bounded by the same limit.
    }
    if (size > safeio::MAX_FILE_BYTES)
        throw ContentError("ファイルが大きすぎます(" + safeio::megabytes(size) +
                           " MB)。読み込みを中止しました。");
    return parse_doc_bytes(safeio::read_bytes(path));
}
ReadDoc read_doc_retry(const Path& path) {
    std::optional<AccessError> last;
    for (const safeio::Wait wait : detail::LOAD_RETRY_WAITS) {
        try {
            return read_doc_full(path);
        } catch (const platform::NotAFileError&) {
            throw; // a named pipe or a device: waiting changes nothing
        } catch (const AccessError& e) {
            last = e;
            if (wait > safeio::Wait::zero())
                safeio::sleep_for(wait);
        }
    }
    throw *last;
}

// Content copies are written with cleanup, so a failure leaves no stray file.
void write_copy(const Path& path, std::string_view text) {
    safeio::atomic_write(path, text, safeio::Encoding::Utf8, safeio::Newline::Keep, safeio::OnFail::Cleanup);
}

void write_daily(const Path& folder, const std::string& text) {
    const Path daily = folder / platform::to_path(std::string(DAILY_PREFIX) + date_stamp(now()) + ".json");
    try {
        if (!fs().exists(daily))
            write_copy(daily, text);
    } catch (const std::exception&) {
        return;
    }
    std::vector<std::string> names;
    try {
        names = fs().list(folder, DAILY_PREFIX, ".json");
    } catch (const std::exception&) {
        return;
    }
    std::sort(names.begin(), names.end());
    if (names.size() <= DAILY_KEEP)
        return;
    for (std::size_t i = 0; i + DAILY_KEEP < names.size(); ++i) {
        try {
            fs().remove(folder / platform::to_path(names[i]));
        } catch (const std::exception&) {
            return;
        }
    }
}

void rotate_backups(const Path& folder) {
    const Path b1 = folder / platform::to_path(BAK_NAMES[0]);
    const Path b2 = folder / platform::to_path(BAK_NAMES[1]);
    const Path b3 = folder / platform::to_path(BAK_NAMES[2]);
    try {
        if (fs().exists(b2))
            fs().replace(b2, b3);
    } catch (const std::exception&) {
        // The oldest backups stay as they were; data.bak.json is still
        // written from data.json next.
    }
    try {
        if (fs().exists(b1))
            fs().replace(b1, b2);
    } catch (const std::exception&) {
        // The oldest backups stay as they were; data.bak.json is still
        // written from data.json next.
    }
}

// UTF-8 text and profile count of bytes read from disk: from the known
// counts when this run wrote the same bytes, else by reading them.
Counted count_read(std::string bytes) {
    const Fingerprint print = fingerprint_of(bytes);
    if (const auto known = known_counts().find(print))
        return {std::move(bytes), true, known};
    Counted out;
    const bool marked = std::string_view(bytes).starts_with("\xEF\xBB\xBF");
    out.utf8 = text::is_valid_utf8(std::string_view(bytes).substr(marked ? 3 : 0));
    if (out.utf8 && marked)
        bytes.erase(0, 3);
    out.bytes = std::move(bytes);
    if (out.utf8) {
        out.count = count_profiles_text(out.bytes);
        if (out.count && !marked)
            known_counts().remember(print, *out.count);
    }
    return out;
}

void write_backup(std::string earlier, Backups backups) {
    if (earlier.empty())
        return;
    // The copies hold the earlier text as UTF-8. A file in another encoding
    // (UTF-16, code page 932) is kept byte for byte instead: this save is the
    // one that converts it, and its original bytes are then gone from
    // data.json for good.
    std::string copy;
    std::optional<std::size_t> out_count;
    if (Counted c = count_read(std::move(earlier)); c.utf8) {
        out_count = c.count;
        copy = std::move(c.bytes);
    } else {
        out_count = count_profiles_text(safeio::decode_text(c.bytes));
        copy = std::move(c.bytes);
    }
    if (!out_count)
        return;
    const Path folder = app_dir();
    const Path bak = bak_path();
    if (backups == Backups::Keep) {
        // The work is what it was: the backups keep the work before it, and
        // only the day's first content is taken.
        write_daily(folder, copy);
        return;
    }

    // An absent backup is not read: the read's retries would wait almost
    // half a second for a file that is simply not there.
    std::optional<std::size_t> bak_count;
    std::string bak_text;
    try {
        if (may_exist(bak))
            if (Counted c = count_read(safeio::read_bytes(bak)); c.utf8) {
                bak_count = c.count;
                bak_text = std::move(c.bytes);
            }
    } catch (const std::exception&) {
        bak_count.reset();
    }
    if (bak_count && *bak_count >= 2 && 2 * *out_count < *bak_count) {
        try {
            write_copy(detail::unique_path(folder, SHRINK_PREFIX), bak_text);
        } catch (const std::exception&) {
            // Only a safety copy: the save itself goes on without it.
        }
    }
    write_daily(folder, copy);
    rotate_backups(folder);
    try {
        write_copy(bak, copy);
    } catch (const std::exception&) {
        // The older backups still hold earlier data; the save itself goes
        // on without this one.
    }
}

} // namespace

// ---- folder and state ----------------------------------------------------

Path app_dir() {
    {
        const std::lock_guard guard(state_mutex());
        if (state().override_dir)
            return *state().override_dir;
    }
    for (const char* name : {"COLLAB_DATA_DIR", "COLLAB_APP_DIR"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return platform::to_path(text::us(v));
    }
    return default_data_dir();
}

Path data_path() {
    return app_dir() / platform::to_path(DATA_NAME);
}
Path bak_path() {
    return app_dir() / platform::to_path(BAK_NAME);
}

void set_data_dir(std::optional<Path> folder) {
    const std::lock_guard fields(state_mutex());
    state().override_dir = std::move(folder);
}

std::optional<std::string> last_error() {
    const std::lock_guard fields(state_mutex());
    return state().last_error;
}

bool is_readonly() {
    const std::lock_guard fields(state_mutex());
    return state().readonly;
}

std::optional<std::string> held_read_only() {
    const std::lock_guard fields(state_mutex());
    return state().held_read_only;
}

void hold_read_only(std::optional<std::string> reason) {
    const std::lock_guard fields(state_mutex());
    state().held_read_only = std::move(reason);
}

// ---- reading -------------------------------------------------------------

Path detail::unique_path(const Path& folder, std::string_view prefix) {
    Path candidate = folder / platform::to_path(std::string(prefix) + file_stamp(now()) + ".json");
    for (int n = 1; fs().exists(candidate); ++n)
        candidate = folder / platform::to_path(std::string(prefix) + file_stamp(now()) + "-" +
                                               std::to_string(n) + ".json");
    return candidate;
}

Json detail::read_doc_file(const Path& path) {
    return read_doc_full(path).doc;
}

std::optional<std::pair<Json, std::string>> detail::try_backups() {
    const Path folder = app_dir();
    for (std::string_view name : BAK_NAMES) {
        const Path p = folder / platform::to_path(name);
        if (!may_exist(p))
            continue;
        try {
            return std::make_pair(detail::read_doc_file(p), std::string(name));
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

std::optional<std::string> detail::quarantine(const Path& path) {
    try {
        const Path target = detail::unique_path(path.parent_path(), BROKEN_PREFIX);
        fs().replace(path, target);
        return name_text(target);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {
// An earlier quarantined copy with exactly these bytes, so that a file that
// cannot be moved is copied once, not again at every load.
std::optional<std::string> quarantined_copy_of(const Path& folder, std::string_view bytes) {
    std::vector<std::string> names;
    try {
        names = fs().list(folder, BROKEN_PREFIX, ".json");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Newest first: the copy of the last load is the likely one.
    std::sort(names.rbegin(), names.rend());
    for (const std::string& name : names) {
        const Path p = folder / platform::to_path(name);
        try {
            if (fs().file_size(p) == bytes.size() && safeio::read_bytes(p) == bytes)
                return name;
        } catch (const std::exception&) {
            // Unreadable: not the copy looked for; the next one is tried.
        }
    }
    return std::nullopt;
}

struct Kept {
    std::string name;
    bool copied = false; // data.json stayed where it was
};

// When the unreadable file cannot be moved aside, its bytes are kept under
// the quarantine name instead, so that the next save cannot destroy the only
// copy. Nothing when even that failed.
std::optional<Kept> keep_unreadable(const Path& path) {
    if (auto moved = detail::quarantine(path))
        return Kept{*moved, false};
    try {
        const std::string bytes = safeio::read_bytes(path);
        if (auto same = quarantined_copy_of(path.parent_path(), bytes))
            return Kept{*same, true};
        const Path target = detail::unique_path(path.parent_path(), BROKEN_PREFIX);
        safeio::atomic_write(target, bytes, safeio::Encoding::Utf8, safeio::Newline::Keep,
                             safeio::OnFail::Cleanup);
        return Kept{name_text(target), true};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a load tells: the store's state once the load is done.
struct LoadNote {
    std::optional<std::string> last_error;
    bool readonly = false;
    // What data.json was, when the load can tell (the Document is added by
    // the caller).
    std::optional<Known> known;
};

Json load_unheld(LoadNote& st) {
    const Path data = data_path();

    if (!may_exist(data)) {
        st.known = Known{data, false, {}, {}, {}};
        if (auto backup = detail::try_backups()) {
            st.last_error = "data.json が見つからないので、控え(" + backup->second + ")から " +
                            std::to_string(count_profiles(backup->first)) + " 件を読み込みました。";
            return std::move(backup->first);
        }
        return doc_schema::blank_doc();
    }

    std::string reason;
    try {
        ReadDoc read = read_doc_retry(data);
        st.known = Known{data, true, read.print, {}, read.saved_at};
        return std::move(read.doc);
    } catch (const AccessError& e) {
        st.readonly = true;
        st.last_error = access_message(e.what());
        return doc_schema::blank_doc();
    } catch (const std::exception& e) {
        reason = e.what();
    }

    const auto backup = detail::try_backups();
    const auto kept = keep_unreadable(data);
    const std::string kept_name = kept ? kept->name : "退避できず";
    Json doc;
    if (backup) {
        st.last_error = "data.json の中身が壊れていたので、控え(" + backup->second + ")から " +
                        std::to_string(count_profiles(backup->first)) +
                        " 件を復旧しました。\n（理由: " + reason + " / 壊れていた中身は " + kept_name +
                        " に残しました）";
        doc = backup->first;
    } else if (kept && kept->copied) {
        st.last_error = "data.json の中身が壊れていました（" + reason + "）。\n中身は消さずに " + kept_name +
                        " へ写しました（data.json は動かせなかったので、そのまま残っています）。"
                        "空の状態で起動しています。";
        doc = doc_schema::blank_doc();
    } else {
        st.last_error = "data.json の中身が壊れていました（" + reason + "）。\n中身は消さずに " + kept_name +
                        " へ移しました。空の状態で起動しています。";
        doc = doc_schema::blank_doc();
    }
    if (!kept) {
        // The unreadable content exists only in data.json now: refuse saves.
        st.readonly = true;
        *st.last_error += "\n\n" + READONLY_TAIL;
    } else if (!kept->copied) {
        st.known = Known{data, false, {}, {}, {}};
    }
    // A copied file stays as it was: it is no version both sides had, and
    // its bytes are kept already, so the next save writes over it.
    return doc;
}

Json load_held(LoadNote& note) {
    const std::lock_guard files(file_mutex());
    Json doc = load_unheld(note);
    const std::lock_guard fields(state_mutex());
    State& st = state();
    st.readonly = note.readonly;
    st.last_error = std::move(note.last_error);
    // Told at every load, so that a reload and a refused export say why.
    if (st.held_read_only)
        st.last_error = st.last_error ? *st.last_error + "\n\n" + *st.held_read_only : *st.held_read_only;
    return doc;
}

// data.json now, when it is not what `known` describes: nothing when it is
// the same; else its bytes (empty for a missing file) or an error.
struct Look {
    bool changed = false;
    bool present = false;
    std::string bytes;
};

Look look_at(const Known& known, const Path& data) {
    Look out;
    out.present = may_exist(data);
    if (!out.present) {
        out.changed = known.present;
        return out;
    }
    out.bytes = safeio::read_bytes(data);
    out.changed = !known.present || fingerprint_of(out.bytes) != known.print;
    return out;
}

// The first line of an error's text: the system's own words.
std::string system_words(const std::exception& e) {
    const std::string what = e.what();
    return what.substr(0, what.find('\n'));
}

SaveFailed save_failure(const AccessError& e, const Path& data, const std::optional<Path>& kept_in) {
    std::string text = save_failure_text(e.problem, system_words(e), data);
    if (kept_in)
        text += "\n書いた中身は " + platform::path_text(kept_in->filename()) +
                " に取ってあります。次に起動したときに、戻すかどうかを尋ねます。";
    return SaveFailed(text, e.problem);
}

// The temporary data.json that a failed rename left, by the error's text.
std::optional<Path> kept_temporary(const Path& data) {
    const Path target = fs().link_target(data);
    const Path plain = safeio::temp_path(target);
    for (int n = 0; n < 64; ++n) {
        Path candidate = plain;
        if (n > 0)
            candidate += platform::to_path("-" + std::to_string(n));
        try {
            if (!fs().exists(candidate))
                break;
        } catch (const std::exception&) {
            break;
        }
        if (safeio::run_temp_path(target) == candidate)
            return candidate;
    }
    return std::nullopt;
}

// The text of a Document to save, normalised as dump_normalized makes it.
// A list of profiles that is known to be normalised already is written as
// it is; any other is normalised record by record on the way, and when that
// changed nothing the list is known to be normalised from then on.
std::string dump_snapshot(const document::Snapshot& doc, const Json& header, std::size_t* people) {
    const document::SharedPart* list = doc.find("profiles");
    if (!list || !*list || !doc_schema::looks_like_profiles(**list))
        return doc_schema::dump_normalized(doc.whole(), header, people);
    Json rest = Json::object();
    for (const auto& [key, part] : doc.parts())
        if (key != "profiles")
            rest[key] = part ? *part : Json();
    bool normalised = false;
    {
        const std::lock_guard fields(state_mutex());
        normalised = state().normalised_profiles.lock() == *list;
    }
    bool clean = false;
    std::string text = doc_schema::dump_parts(rest, **list, normalised, header, people, &clean);
    if (!normalised && clean) {
        const std::lock_guard fields(state_mutex());
        state().normalised_profiles = *list;
    }
    return text;
}

// Raised just before the rename when data.json changed during the save.
struct MovedMeanwhile {};

Saved save_unheld(const document::Snapshot& given, Backups backups, bool track) {
    {
        const std::lock_guard fields(state_mutex());
        if (state().held_read_only)
            throw SaveRefused("いまは保存できません。\n\n" + *state().held_read_only);
        if (state().readonly)
            throw SaveRefused(SAVE_REFUSED);
    }
    const Path data = data_path();
    std::optional<Known> known;
    if (track) {
        const std::lock_guard fields(state_mutex());
        if (state().known && state().known->path == data)
            known = state().known;
    }
    Saved out;
    document::Snapshot doc = given;
    // A change from outside that lands between the check and the rename is
    // met by the check just before the rename: the save starts again from
    // it. Three rounds; a file that changes all the time is then written.
    for (int round = 0;; ++round) {
        std::string earlier;
        bool present = false;
        try {
            present = may_exist(data);
            if (present)
                earlier = safeio::read_bytes(data);
        } catch (const AccessError& e) {
            // A named pipe, a device or a folder is not replaced; any other
            // trouble leaves the earlier bytes unknown (no backup of them).
            if (e.problem == SaveProblem::NotAFile || e.problem == SaveProblem::FolderInTheWay)
                throw SaveFailed(save_failure_text(e.problem, system_words(e), data), e.problem);
            earlier.clear();
        } catch (const std::exception&) {
            earlier.clear();
        }
        if (known && round < 3) {
            const Fingerprint now_print = fingerprint_of(earlier);
            const bool changed = present ? (!known->present || now_print != known->print) : known->present;
            if (changed && !present) {
                out.recreated = true;
            } else if (changed && !earlier.empty()) {
                try {
                    ReadDoc theirs = parse_doc_bytes(earlier);
                    const document::Snapshot their_doc = document::Snapshot::of(std::move(theirs.doc));
                    if (!theirs.saved_at.empty() && !known->saved_at.empty() &&
                        theirs.saved_at < known->saved_at) {
                        // An older version was put back (a backup, a sync
                        // client's restore): what is held is newer. It is
                        // written; the older file goes into the backups.
                        out.older_replaced = true;
                    } else {
                        document::Merged m = document::merge3(known->base, doc, their_doc);
                        doc = std::move(m.doc);
                        out.merged = true;
                        out.report.add(m.report);
                    }
                    known->base = their_doc;
                    known->print = now_print;
                    known->present = true;
                    known->saved_at = theirs.saved_at;
                } catch (const ContentError& e) {
                    // Not a Document now (a hand edit with a typo, say): its
                    // bytes are kept aside before this save replaces them.
                    if (auto kept = keep_unreadable(data); kept && !kept->copied)
                        out.unreadable_kept = kept->name;
                    else if (kept)
                        out.unreadable_kept = kept->name;
                    else
                        throw SaveFailed(save_failure_text(SaveProblem::Other, e.what(), data));
                    earlier.clear();
                }
            }
        }

        const std::string stamp = iso_time(now());
        const Json header = {
            {"schema", doc_schema::SCHEMA}, {"app", std::string(doc_schema::APP_TITLE)}, {"savedAt", stamp}};
        std::size_t people = 0;
        const std::string text = dump_snapshot(doc, header, &people);
        // A file that the next load would refuse is not written: the save
        // would look done and the next start would fall back to an older
        // backup.
        if (text.size() > safeio::MAX_FILE_BYTES)
            throw SaveFailed(
                "保存できませんでした。データが大きすぎます(" + safeio::megabytes(text.size()) +
                    " MB)。\n読み込めるのは " + safeio::megabytes(safeio::MAX_FILE_BYTES) +
                    " MB までなので、このまま保存すると次に開けなくなります。ファイルには何も書いていません。"
                    "\n長すぎる項目を短くするか、履歴を消してから保存してください。",
                SaveProblem::TooLarge);

        // Just before the rename: data.json must still be what was read
        // above, or the version put there meanwhile would be gone.
        const Fingerprint seen = fingerprint_of(earlier);
        const auto still_the_same = [&] {
            if (!track || round >= 3)
                return;
            bool there = false;
            try {
                there = may_exist(data);
                if (there != present)
                    throw MovedMeanwhile{};
                if (!there)
                    return;
                if (fs().file_size(data) != earlier.size() ||
                    fingerprint_of(safeio::read_bytes(data)) != seen)
                    throw MovedMeanwhile{};
            } catch (const AccessError&) {
                // Cannot tell: the rename goes on, as it would have.
            }
        };
        try {
            safeio::atomic_write(data, text, safeio::Encoding::Utf8, safeio::Newline::Keep,
                                 safeio::OnFail::KeepTemporary, still_the_same);
        } catch (const MovedMeanwhile&) {
            continue;
        } catch (const AccessError& e) {
            throw save_failure(e, data, kept_temporary(data));
        }
        // What was just written is UTF-8 without a mark, with its people in
        // its one top-level list of profiles: the next save knows their
        // number.
        const Fingerprint written = fingerprint_of(text);
        known_counts().remember(written, people);
        if (track) {
            const std::lock_guard fields(state_mutex());
            state().known = Known{data, true, written, doc, stamp};
        }
        try {
            write_backup(std::move(earlier), backups);
        } catch (const std::exception&) {
            // The new data.json is in place; a missing backup is not worth
            // an error.
        }
        if (out.merged)
            out.doc = doc;
        return out;
    }
}
} // namespace

Json load_doc() {
    LoadNote note;
    return load_held(note);
}

document::Snapshot load_snapshot() {
    LoadNote note;
    document::Snapshot doc = document::Snapshot::of(load_held(note));
    const std::lock_guard fields(state_mutex());
    if (note.known) {
        note.known->base = doc;
        state().known = std::move(note.known);
    } else {
        state().known.reset();
    }
    // What a load returns is normalised throughout.
    if (const document::SharedPart* list = doc.find("profiles"))
        state().normalised_profiles = *list;
    return doc;
}

std::optional<Outside> outside_change() {
    const std::lock_guard files(file_mutex());
    std::optional<Known> known;
    {
        const std::lock_guard fields(state_mutex());
        known = state().known;
    }
    const Path data = data_path();
    if (!known || known->path != data)
        return std::nullopt;
    try {
        Look look = look_at(*known, data);
        if (!look.changed || !look.present)
            return std::nullopt; // a missing file is written again by the next save
        const Fingerprint print = fingerprint_of(look.bytes);
        ReadDoc theirs = parse_doc_bytes(std::move(look.bytes));
        if (!theirs.saved_at.empty() && !known->saved_at.empty() && theirs.saved_at < known->saved_at)
            return std::nullopt; // an older version put back: the next save writes what is held
        Outside out{document::Snapshot::of(std::move(theirs.doc)), known->base};
        // From now on this is the version both sides had.
        const std::lock_guard fields(state_mutex());
        state().known = Known{data, true, print, out.theirs, theirs.saved_at};
        return out;
    } catch (const std::exception&) {
        return std::nullopt; // unreadable now: the next save keeps its bytes aside
    }
}

// ---- saving --------------------------------------------------------------

Saved save_doc(const document::Snapshot& doc, Backups backups) {
    const std::lock_guard files(file_mutex());
    return save_unheld(doc, backups, true);
}

Saved save_doc(const Json& doc, Backups backups) {
    const std::lock_guard files(file_mutex());
    return save_unheld(document::Snapshot::of(doc), backups, false);
}

std::string save_failure_text(SaveProblem problem, const std::string& system_text, const Path& data) {
    std::string cause;
    switch (problem) {
    case SaveProblem::HeldByOtherProgram:
        cause =
            "data.json をほかのプログラムが使っているため、保存できませんでした。\n"
            "OneDrive・Dropbox・Google ドライブなどの同期や、ウイルス対策ソフトが一時的につかんでいることが"
            "よくあります。少し待ってから、もう一度自動で保存します。";
        break;
    case SaveProblem::NoPermission:
        cause = "保存先に書き込む権限がないため、保存できませんでした。\n"
                "フォルダやファイルの権限（読み取り専用になっていないか）を確かめてください。";
        break;
    case SaveProblem::NoSpace:
        cause = "ディスクの空きが足りないため、保存できませんでした。\n"
                "いらないファイルを消して空きを作ると、次の保存で書き込めます。";
        break;
    case SaveProblem::ReadOnlyMedium:
        cause = "保存先のドライブが読み取り専用のため、保存できませんでした。\n"
                "USB メモリや SD カードなら、書き込み禁止になっていないか確かめてください。";
        break;
    case SaveProblem::FolderInTheWay:
        cause = "data.json と同じ名前のフォルダがあるため、保存できませんでした。\n"
                "そのフォルダを別の場所へ移すと、保存できるようになります。";
        break;
    case SaveProblem::NotAFile:
        cause = "data.json が普通のファイルではない（名前付きパイプや装置など）ため、保存していません。";
        break;
    case SaveProblem::MissingFolder:
        cause = "data.json のリンク先のフォルダが見つからないため、保存していません。\n"
                "USB メモリやネットワークのドライブをつなぎ直すと、保存できるようになります。";
        break;
    case SaveProblem::TooLarge:
    case SaveProblem::Refused:
    case SaveProblem::Other:
        cause = "保存できませんでした。";
        break;
    }
    std::string out = cause + "\n保存先: " + platform::path_text(data);
    if (!system_text.empty())
        out += "\n（" + system_text + "）";
    return out;
}

// ---- leftovers -----------------------------------------------------------

namespace {
bool digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<pid>-<tid>", or "<pid>-<tid>-<n>" when a name of an earlier run was in
// the way, as the temporary names end.
bool process_and_thread(std::string_view s) {
    const auto dash = s.find('-');
    if (dash == std::string_view::npos || !digits(s.substr(0, dash)))
        return false;
    const std::string_view rest = s.substr(dash + 1);
    const auto second = rest.find('-');
    if (second == std::string_view::npos)
        return digits(rest);
    return digits(rest.substr(0, second)) && digits(rest.substr(second + 1));
}

// "20240501-093015", or with "-<n>" after it, as unique_path stamps.
bool stamp_part(std::string_view s) {
    if (s.size() < 15 || !digits(s.substr(0, 8)) || s[8] != '-' || !digits(s.substr(9, 6)))
        return false;
    return s.size() == 15 || (s[15] == '-' && digits(s.substr(16)));
}

// The names of the files the store writes into the data folder.
bool own_target(std::string_view name) {
    if (name == DATA_NAME || std::find(BAK_NAMES.begin(), BAK_NAMES.end(), name) != BAK_NAMES.end())
        return true;
    if (!name.ends_with(".json"))
        return false;
    const std::string_view body = name.substr(0, name.size() - 5);
    if (body.starts_with(DAILY_PREFIX)) {
        const std::string_view date = body.substr(DAILY_PREFIX.size());
        return date.size() == 8 && digits(date);
    }
    for (std::string_view prefix : {SHRINK_PREFIX, BROKEN_PREFIX, KEPT_ASIDE_PREFIX})
        if (body.starts_with(prefix))
            return stamp_part(body.substr(prefix.size()));
    return false;
}

// The file whose temporary file `name` is ("data.json" for
// "data.json.tmp-4242-17"), or nothing when `name` is not exactly one of
// the store's temporary names. A fresh lock file in the making counts too.
std::optional<std::string> temporary_of(std::string_view name) {
    constexpr std::string_view LOCK_NEW = ".lock.new-";
    if (name.starts_with(LOCK_NEW))
        return process_and_thread(name.substr(LOCK_NEW.size())) ? std::optional<std::string>(".lock")
                                                                : std::nullopt;
    const auto at = name.rfind(".tmp-");
    if (at == std::string_view::npos || !own_target(name.substr(0, at)) ||
        !process_and_thread(name.substr(at + 5)))
        return std::nullopt;
    return std::string(name.substr(0, at));
}

// What a temporary data.json holds, by its own savedAt stamp and content
// against data.json's.
enum class TempSave {
    Offer,      // whole, another Document than data.json's and newer: a save that never arrived
    Superseded, // the same Document, or data.json's is newer
    Damaged,    // cut off or no Document: it holds nothing to give back
    Unknown,    // cannot be read now: kept
};

struct TempLook {
    TempSave kind = TempSave::Unknown;
    ReadDoc doc;
    std::optional<ReadDoc> data;
};

TempLook look_at_temp(const Path& tmp, const Path& data) {
    TempLook out;
    std::string bytes;
    try {
        bytes = safeio::read_bytes(tmp);
    } catch (const std::exception&) {
        return out;
    }
    try {
        out.doc = parse_doc_bytes(std::move(bytes));
    } catch (const std::exception&) {
        out.kind = TempSave::Damaged;
        return out;
    }
    try {
        if (may_exist(data))
            out.data = read_doc_full(data);
    } catch (const std::exception&) {
        out.data.reset(); // data.json unreadable: the temporary file is the better copy
    }
    if (out.data) {
        // Equal stamps (two saves in one second) cannot tell: kept, never lost.
        const bool older = !out.data->saved_at.empty() && out.doc.saved_at < out.data->saved_at;
        if (older || out.doc.doc == out.data->doc) {
            out.kind = TempSave::Superseded;
            return out;
        }
    }
    out.kind = TempSave::Offer;
    return out;
}

std::vector<std::string> folder_names(const Path& folder) {
    try {
        std::vector<std::string> names = fs().list(folder, "", "");
        std::sort(names.begin(), names.end());
        return names;
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

std::vector<std::string> remove_leftovers() {
    const std::lock_guard files(file_mutex());
    const Path folder = app_dir();
    std::vector<std::string> removed;
    for (const std::string& name : folder_names(folder)) {
        const auto of = temporary_of(name);
        if (!of)
            continue;
        const Path p = folder / platform::to_path(name);
        try {
            if (!fs().is_file(p))
                continue;
            if (*of == DATA_NAME) {
                const TempSave kind = look_at_temp(p, data_path()).kind;
                if (kind == TempSave::Offer || kind == TempSave::Unknown)
                    continue; // kept_saves() offers it back
            }
            fs().remove(p);
            removed.push_back(name);
        } catch (const std::exception&) {
            // Left for the next start: a leftover that cannot be removed now
            // harms nothing and is not reported as removed.
        }
    }
    return removed;
}

std::vector<KeptSave> kept_saves() {
    const std::lock_guard files(file_mutex());
    const Path folder = app_dir();
    std::vector<KeptSave> out;
    for (const std::string& name : folder_names(folder)) {
        if (temporary_of(name) != std::optional<std::string>(std::string(DATA_NAME)))
            continue;
        const Path p = folder / platform::to_path(name);
        if (!fs().is_file(p))
            continue;
        TempLook look = look_at_temp(p, data_path());
        if (look.kind != TempSave::Offer)
            continue;
        KeptSave kept;
        kept.path = p;
        kept.name = name;
        kept.saved_at = look.doc.saved_at;
        const auto theirs = document::Snapshot::of(std::move(look.doc.doc));
        kept.people = theirs.profiles().size();
        const auto mine =
            document::Snapshot::of(look.data ? std::move(look.data->doc) : doc_schema::blank_doc());
        kept.summary = document::merge3(mine, mine, theirs).report.counts_text();
        out.push_back(std::move(kept));
    }
    std::sort(out.begin(), out.end(),
              [](const KeptSave& a, const KeptSave& b) { return a.saved_at > b.saved_at; });
    return out;
}

void restore_kept(const KeptSave& kept) {
    const std::lock_guard files(file_mutex());
    ReadDoc doc;
    try {
        doc = read_doc_full(kept.path);
    } catch (const std::exception& e) {
        throw SaveFailed(kept.name + " を読めませんでした（" + system_words(e) + "）。");
    }
    save_unheld(document::Snapshot::of(std::move(doc.doc)), Backups::Rotate, false);
    try {
        fs().remove(kept.path);
    } catch (const std::exception&) {
        // Its content is in data.json now; the next start removes it.
    }
}

std::string keep_kept_aside(const KeptSave& kept) {
    const std::lock_guard files(file_mutex());
    const Path folder = kept.path.parent_path();
    try {
        // Copied, then the temporary file goes: a failure on the way loses
        // nothing.
        const std::string bytes = safeio::read_bytes(kept.path);
        const Path target = detail::unique_path(folder, KEPT_ASIDE_PREFIX);
        write_copy(target, bytes);
        try {
            fs().remove(kept.path);
        } catch (const std::exception&) {
            // Its content is kept aside; the next start removes it.
        }
        return name_text(target);
    } catch (const AccessError& e) {
        throw SaveFailed(save_failure_text(e.problem, system_words(e), folder), e.problem);
    }
}

std::string keep_aside(const document::Snapshot& doc) {
    const std::lock_guard files(file_mutex());
    const Path folder = app_dir();
    const Json header = {{"schema", doc_schema::SCHEMA},
                         {"app", std::string(doc_schema::APP_TITLE)},
                         {"savedAt", iso_time(now())}};
    const std::string text = doc_schema::dump_normalized(doc.whole(), header);
    try {
        const Path target = detail::unique_path(folder, KEPT_ASIDE_PREFIX);
        write_copy(target, text);
        return name_text(target);
    } catch (const AccessError& e) {
        throw SaveFailed(save_failure_text(e.problem, system_words(e), folder), e.problem);
    }
}

std::string Saved::message() const {
    std::string out = merged ? report.message() : std::string();
    const auto line = [&out](const std::string& text) { out += (out.empty() ? "" : "\n") + text; };
    if (recreated)
        line("data.json がなくなっていたので、いま開いている内容で作り直しました。");
    if (older_replaced)
        line("data.json が古い版に置き換わっていたので、いま開いている内容で保存し直しました"
             "（置き換わっていた古い版は data.bak.json に残っています）。");
    if (!unreadable_kept.empty())
        line("data.json の中身が読めない形に変わっていたので、その中身を " + unreadable_kept +
             " に残してから保存しました。");
    return out;
}

// ---- conflict copies --------------------------------------------------------------

std::optional<std::string> conflict_client(std::string_view name) {
    if (!name.ends_with(".json"))
        return std::nullopt;
    const std::string_view body = name.substr(0, name.size() - 5);
    if (body.starts_with("data.sync-conflict-")) {
        // data.sync-conflict-20240501-093015-ABCDEFG
        const std::string_view rest = body.substr(19);
        if (rest.size() > 16 && digits(rest.substr(0, 8)) && rest[8] == '-' && digits(rest.substr(9, 6)) &&
            rest[15] == '-')
            return "Syncthing";
        return std::nullopt;
    }
    if (body.starts_with("data (") && body.ends_with(")")) {
        const std::string_view inner = body.substr(6, body.size() - 7);
        if (inner.find("conflicted copy") != std::string_view::npos ||
            inner.find("競合コピー") != std::string_view::npos)
            return "Dropbox";
        if (digits(inner))
            return "Google ドライブ";
        return std::nullopt;
    }
    if (body.starts_with("data-") && body.size() > 5)
        return "OneDrive";
    return std::nullopt;
}

std::vector<ConflictCopy> conflict_copies(const Json& settings) {
    std::vector<std::string> offered;
    if (settings.is_object())
        if (const auto it = settings.find(std::string(OFFERED_COPIES_KEY));
            it != settings.end() && it->is_array())
            for (const Json& k : *it)
                if (k.is_string())
                    offered.push_back(k.get<std::string>());
    const std::lock_guard files(file_mutex());
    const Path folder = app_dir();
    std::vector<ConflictCopy> out;
    for (const std::string& name : folder_names(folder)) {
        const auto client = conflict_client(name);
        if (!client)
            continue;
        const Path p = folder / platform::to_path(name);
        try {
            if (!fs().is_file(p))
                continue;
            const Fingerprint f = fingerprint_of(safeio::read_bytes(p));
            char hash[17];
            std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.second));
            std::string key = name + "|" + std::to_string(f.size) + "|" + hash;
            if (std::find(offered.begin(), offered.end(), key) != offered.end())
                continue;
            out.push_back({p, name, *client, std::move(key)});
        } catch (const std::exception&) {
            // Unreadable now: offered when it reads.
        }
    }
    return out;
}

// ---- own files --------------------------------------------------------------

std::vector<Path> own_files() {
    const Path folder = app_dir();
    std::vector<Path> own{folder / platform::to_path(DATA_NAME)};
    for (std::string_view name : BAK_NAMES)
        own.push_back(folder / platform::to_path(name));
    return own;
}

Json resolve_group_members(const Json& profiles, const Json& group) {
    Json out = Json::array();
    if (!group.is_object() || !profiles.is_array())
        return out;
    const Json* ids = nullptr;
    if (auto it = group.find("member_ids"); it != group.end() && !it->is_null())
        ids = &*it;
    else if (auto it2 = group.find("memberIds"); it2 != group.end())
        ids = &*it2;
    if (!ids || !ids->is_array())
        return out;
    for (const Json& id : *ids) {
        const std::string key = text::text_of(id);
        for (const Json& p : profiles)
            if (p.is_object() && p.contains("id") && text::text_of(p["id"]) == key) {
                out.push_back(p);
                break;
            }
    }
    return out;
}

// ---- the writer -----------------------------------------------------------------

// One write handed to the writer's thread, or a marker that only tells
// when everything before it is done.
struct detail::WriteJob {
    document::Snapshot doc;
    Backups backups = Backups::Rotate;
    std::uint64_t ticket = 0;
    std::uint64_t merges_seen = 0;
    bool tell = false;   // told by `written` or `failed`
    bool marker = false; // writes nothing
    // For a caller that waits: what the write threw, and what it found.
    struct Outcome {
        std::exception_ptr error;
        Saved saved;
    };
    std::optional<std::promise<Outcome>> done;
};

// Lives in the writer's thread; everything it holds is touched there only.
class detail::WriteWorker : public QObject {
public:
    // Runs every job waiting, in the order they were handed over.
    void drain(Writer& writer) {
        for (;;) {
            std::unique_ptr<WriteJob> job;
            {
                const std::lock_guard hold(writer.jobs_lock_);
                if (writer.jobs_.empty())
                    return;
                job = std::move(writer.jobs_.front());
                writer.jobs_.pop_front();
            }
            WriteJob::Outcome outcome;
            if (!job->marker) {
                outcome.error =
                    write(writer, job->doc, job->backups, job->ticket, job->tell, job->merges_seen);
                outcome.saved = std::exchange(last_, Saved{});
            }
            // Handed over, not shared: the waiting thread alone holds the
            // failure from here on, and is the one to let it go.
            if (job->done)
                job->done->set_value(std::move(outcome));
        }
    }

    // Writes one snapshot, unless a newer one was put meanwhile. A
    // snapshot passed over, or a save that failed, leaves its backups owed
    // to the next write.
    std::exception_ptr write(Writer& writer, const document::Snapshot& doc, Backups backups,
                             std::uint64_t ticket, bool tell, std::uint64_t merges_seen) {
        if (ticket < writer.latest_.load()) {
            owed_ = owed_ || backups == Backups::Rotate;
            return {};
        }
        const Backups made = owed_ ? Backups::Rotate : backups;
        // A snapshot taken before its owner folded in an earlier merge gets
        // that merge's outside changes here, or this write would undo them.
        std::erase_if(merges_, [merges_seen](const auto& m) { return std::get<0>(m) <= merges_seen; });
        document::Snapshot to_write = doc;
        for (const auto& [index, handed, merged] : merges_)
            to_write = document::merge3(handed, to_write, merged).doc;
        try {
            last_ = save_doc(to_write, made);
            if (last_.merged)
                merges_.emplace_back(++merges_done_, to_write, last_.doc);
            owed_ = false;
            if (tell && (last_.merged || !last_.message().empty()))
                emit writer.merged(ticket, last_);
            if (tell)
                emit writer.written(ticket);
            return {};
        } catch (...) {
            owed_ = made == Backups::Rotate;
            if (tell)
                tell_failure(writer, ticket, std::current_exception());
            return std::current_exception();
        }
    }

private:
    static void tell_failure(Writer& writer, std::uint64_t ticket, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const SaveRefused& e) {
            emit writer.failed(ticket, QString::fromUtf8(e.what()), true, e.problem);
        } catch (const SaveFailed& e) {
            emit writer.failed(ticket, QString::fromUtf8(e.what()), false, e.problem);
        } catch (const std::exception& e) {
            emit writer.failed(ticket, QString::fromUtf8(e.what()), false, SaveProblem::Other);
        } catch (...) {
            emit writer.failed(ticket, QStringLiteral("書き込みの途中で分からないエラーが起きました。"),
                               false, SaveProblem::Other);
        }
    }

    bool owed_ = false;

    std::uint64_t merges_done_ = 0;
    std::vector<std::tuple<std::uint64_t, document::Snapshot, document::Snapshot>> merges_;

public:
    Saved last_;
};

namespace {
std::mutex& writers_mutex() {
    static std::mutex lock;
    return lock;
}
std::vector<Writer*>& writers() {
    static std::vector<Writer*> all;
    return all;
}
} // namespace

void finish_writes() {
    const std::lock_guard hold(writers_mutex());
    for (Writer* w : writers())
        w->finish();
}

#ifndef _WIN32
namespace {
int term_pipe[2] = {-1, -1};
extern "C" void on_termination(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(term_pipe[1], &c, 1);
}
} // namespace

void finish_writes_on_termination(std::function<void()> quit) {
    if (term_pipe[0] >= 0 || !QCoreApplication::instance() || ::pipe(term_pipe) != 0)
        return;
    for (int fd : term_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(term_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char c = 0;
        if (::read(term_pipe[0], &c, 1) != 1)
            return;
        // The window goes first (its own last saves), then every write
        // still on its way is made, and the program ends as the signal asks.
        if (quit)
            quit();
        finish_writes();
        std::signal(c, SIG_DFL);
        ::raise(c);
    });
    struct sigaction sa {};
    sa.sa_handler = on_termination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}
#else
void finish_writes_on_termination(std::function<void()>) {}
#endif

Writer::Writer(QObject* parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new detail::WriteWorker) {
    qRegisterMetaType<mf::store::Saved>();
    qRegisterMetaType<mf::SaveProblem>();
    thread_->setObjectName(QStringLiteral("writer"));
    worker_->moveToThread(thread_);
    // Made before the thread starts, so that the thread finds it whole.
    connect(
        this, &Writer::jobs_waiting, worker_, [this] { worker_->drain(*this); }, Qt::QueuedConnection);
    thread_->start();
    const std::lock_guard hold(writers_mutex());
    writers().push_back(this);
}

Writer::~Writer() {
    {
        const std::lock_guard hold(writers_mutex());
        std::erase(writers(), this);
    }
    finish();
    thread_->quit();
    thread_->wait();
    // The thread has ended; taking its lock once more lets the race checker
    // see that too (Qt's wait is out of its sight).
    { const std::lock_guard hold(jobs_lock_); }
    delete worker_;
}

void Writer::hand_over(std::unique_ptr<detail::WriteJob> job) {
    {
        const std::lock_guard hold(jobs_lock_);
        jobs_.push_back(std::move(job));
    }
    emit jobs_waiting();
}

void Writer::put(document::Snapshot doc, Backups backups, std::uint64_t ticket, std::uint64_t merges_seen) {
    latest_.store(ticket);
    auto job = std::make_unique<detail::WriteJob>();
    job->doc = std::move(doc);
    job->backups = backups;
    job->ticket = ticket;
    job->merges_seen = merges_seen;
    job->tell = true;
    hand_over(std::move(job));
}

Saved Writer::write_now(const document::Snapshot& doc, Backups backups, std::uint64_t ticket,
                        std::uint64_t merges_seen) {
    latest_.store(ticket);
    // After every job put before; the caller waits for its own.
    auto job = std::make_unique<detail::WriteJob>();
    job->doc = doc;
    job->backups = backups;
    job->ticket = ticket;
    job->merges_seen = merges_seen;
    std::future<detail::WriteJob::Outcome> result = job->done.emplace().get_future();
    hand_over(std::move(job));
    detail::WriteJob::Outcome outcome = result.get();
    if (const std::exception_ptr error = std::move(outcome.error))
        std::rethrow_exception(error);
    return std::move(outcome.saved);
}

void Writer::finish() {
    // A job that writes nothing, behind everything put before.
    auto job = std::make_unique<detail::WriteJob>();
    job->marker = true;
    std::future<detail::WriteJob::Outcome> reached = job->done.emplace().get_future();
    hand_over(std::move(job));
    reached.wait();
}

} // namespace mf::store
