#pragma once
// The document store: where data.json lives, loading it with retries, backups
// and quarantine, saving it atomically with rotating backups and snapshots,
// the read-only state that protects a file that could not be read, and the
// history and group helpers on top.
#include "base/json.h"
#include "core/errors.h"
#include "core/export_data.h"
#include "core/import_data.h"
#include "core/platform/platform.h"
#include "core/safeio.h"

#include <array>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mf::store {

using platform::Path;

inline constexpr std::string_view DATA_NAME = "data.json";
inline constexpr std::string_view BAK_NAME = "data.bak.json";
inline constexpr std::array<std::string_view, 3> BAK_NAMES = {"data.bak.json", "data.bak2.json",
                                                              "data.bak3.json"};
inline constexpr std::string_view DAILY_PREFIX = "data.日次-";
inline constexpr std::size_t DAILY_KEEP = 7;
inline constexpr std::string_view SHRINK_PREFIX = "data.減少前-";
inline constexpr std::string_view BROKEN_PREFIX = "data.読めなかった-";
namespace detail {
// Four attempts to read data.json, each with the read's own retries.
inline constexpr std::array<safeio::Wait, 4> LOAD_RETRY_WAITS = {
    std::chrono::milliseconds(80), std::chrono::milliseconds(200), std::chrono::milliseconds(400),
    std::chrono::milliseconds(0)};
} // namespace detail

// Local calendar time to the second.
struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The clock seam: tests walk through days without waiting.
using Clock = std::function<LocalTime()>;
Clock set_clock(Clock clock); // empty restores the system clock; returns the previous
LocalTime now();
std::string iso_time(const LocalTime& t);   // 2024-05-01T09:30:15
std::string file_stamp(const LocalTime& t); // 20240501-093015
std::string date_stamp(const LocalTime& t); // 20240501

// Folder and state.
Path app_dir();
Path data_path();
Path bak_path();
void set_data_dir(std::optional<Path> folder);
std::optional<std::string> last_error();
bool is_readonly();
// Refuses every save for the rest of the run (SaveRefused with `reason`),
// whatever the loads find, and adds `reason` to what every load tells. For a
// run that could not take the single-instance lock: another copy may be
// writing. is_readonly() keeps its own meaning, that data.json could not be
// read, which exports and the window's badge rely on.
void hold_read_only(std::optional<std::string> reason);
std::optional<std::string> held_read_only();

// Removes the temporary files that killed or failed writes left in the data
// folder (only the store's own temporary names). A temporary data.json that
// may be the only copy of a failed save stays. Returns the names removed.
// Meant for the start, once this copy holds the single-instance lock.
std::vector<std::string> remove_leftovers();

// The words of a save refused because data.json could not be read.
inline const std::string SAVE_REFUSED =
    "いまは保存できません。\n\n"
    "起動したときに data.json を読めなかったため、うっかり上書きして消してしまわないように"
    "保存を止めています。\n（このアプリを二重に起動していないか確かめて、ファイル →"
    "「データをもう一度読み込む」を押してください）";

// Loading never throws; saving throws SaveRefused or SaveFailed.
Json load_doc();
inline Json reload_doc() {
    return load_doc();
}
Json load_all();
void save_doc(const Json& doc);
// Saves `doc` as save_doc does, but in a thread of the store's own, so that
// the caller goes on at once. A newer Document given before the write of
// an older one began takes its place; the older one is not written and its
// `done` is not called. `done` is called in the store's thread with what the
// write threw, or with nothing once it is written. Every other load and save
// of the store waits for what is still to be written, so the files are
// written in the order they were asked for and a load reads the newest.
// `complete`, when given, is called in the store's thread just before the
// write, and fills in what the caller left out of `doc` to spare its own
// thread the copy (see Document::save_later); what it throws is told to
// `done` as a failed write.
using SaveDone = std::function<void(std::exception_ptr)>;
using SaveComplete = std::function<void(Json&)>;
void save_doc_later(Json doc, SaveDone done = {}, SaveComplete complete = {});
// Waits until every Document given to save_doc_later has been written.
void finish_saves();

Json load_groups();
Json load_templates();
Json load_settings();
Json load_history();
void save_all(const Json& profiles);
void save_groups(const Json& groups);
void save_templates(const Json& templates);
void save_settings(const Json& settings);
void add_history(std::string_view text, long long count = 0);
// The history list with an entry for `text` added (stamped now, cut to the
// longest kept text, the oldest entries dropped beyond the most kept), or
// nothing for a blank text or one equal to the newest entry (both trimmed).
std::optional<Json> history_with(const Json& history, std::string_view text, long long count);
void clear_history();

Json resolve_group_members(const Json& profiles, const Json& group);

using safeio::read_text_file;

// Exports and imports, offered here so that the window reaches all storage
// through the store.
using export_data::suggested_filename;
using export_data::write_csv;
using export_data::write_json;
using import_data::Apply;
using import_data::import_any_file;
using import_data::import_csv;
using import_data::import_doc_obj;
using import_data::import_file;
using import_data::import_json;
using import_data::import_profiles;
using import_data::ImportMode;
using import_data::ImportResult;
using import_data::NameConflict;

// Internals, exposed for tests and for the import and export paths.
namespace detail {
// The store's one re-entrant lock, held for every load, save and
// load-change-save. Taken by a thread that does not hold it yet, it first
// waits for the writes of save_doc_later still to be made (the store's own
// thread, which makes them, does not wait for itself).
class StoreMutex {
public:
    void lock();
    void unlock();
    bool try_lock();

private:
    std::recursive_mutex lock_;
};
StoreMutex& store_mutex();
// prefix + stamp + ".json" in the folder, with "-1", "-2"... until free.
Path unique_path(const Path& folder, std::string_view prefix);
// One file read as a Document; throws AccessError or ContentError.
Json read_doc_file(const Path& path);
// The first readable backup and its name.
std::optional<std::pair<Json, std::string>> try_backups();
// Moves an unreadable file aside; its new name, or nothing.
std::optional<std::string> quarantine(const Path& path);
} // namespace detail

} // namespace mf::store
