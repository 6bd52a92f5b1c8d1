#pragma once
// The document store: where data.json lives, loading it with retries, backups
// and quarantine, saving it atomically with rotating backups and snapshots,
// and the read-only state that protects a file that could not be read. The
// only unit that reads or writes data.json and its companions; saves made
// while the window goes on run through one Writer in a thread of its own.
#include "base/json.h"
#include "core/data_folder.h"
#include "core/errors.h"
#include "core/platform/platform.h"
#include "core/safeio.h"
#include "core/snapshot.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QThread;

namespace mf::store {

using platform::Path;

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

// Whether a save keeps the user's work in the backups: a save that changes
// only the settings (a chooser, the window's layout) writes data.json and
// the day's snapshot but leaves data.bak.json and the older backups as they
// are, so that they still hold the work before it.
enum class Backups { Rotate, Keep };

// Loading never throws; saving throws SaveRefused or SaveFailed. Loads and
// saves of any thread take their turns.
Json load_doc();
void save_doc(const Json& doc, Backups backups = Backups::Rotate);
void save_doc(const document::Snapshot& doc, Backups backups = Backups::Rotate);

// The files that hold the user's data (data.json and the backups), which
// nothing else may be written over.
std::vector<Path> own_files();

Json resolve_group_members(const Json& profiles, const Json& group);

namespace detail {
class WriteWorker;
struct WriteJob;
} // namespace detail

// Writes snapshots in a thread of its own, so that the window goes on at
// once. put() hands one over to the thread's queue; a snapshot put before the
// write of an older one began takes its place, and the older one is neither
// written nor told. Each write is told by `written` or `failed` in the
// Writer's own thread. Saves are written in the order they were put.
class Writer : public QObject {
    Q_OBJECT
public:
    explicit Writer(QObject* parent = nullptr);
    ~Writer() override; // writes what is still put, then ends the thread

    void put(document::Snapshot doc, Backups backups, std::uint64_t ticket);
    // Writes at once, after what was put before, and throws what the save
    // throws; a put snapshot not yet written is dropped for this one.
    void write_now(const document::Snapshot& doc, Backups backups, std::uint64_t ticket);
    // Waits until everything put so far is written (or failed).
    void finish();

signals:
    void written(quint64 ticket);
    // `why` in the store's words; `refused` for SaveRefused.
    void failed(quint64 ticket, const QString& why, bool refused);
    // Wakes the thread for the jobs waiting (internal).
    void jobs_waiting();

private:
    friend class detail::WriteWorker;
    // Queues a job and wakes the thread.
    void hand_over(std::unique_ptr<detail::WriteJob> job);
    QThread* thread_ = nullptr;
    detail::WriteWorker* worker_ = nullptr;
    std::atomic<std::uint64_t> latest_{0};
    // The jobs go over under a lock of the standard library; the queued
    // signal only wakes the thread. (Qt's own hand-over is correct but
    // invisible to the race checker, which sees only what is locked here.)
    std::mutex jobs_lock_;
    std::deque<std::unique_ptr<detail::WriteJob>> jobs_;
};

// Waits until every Writer of the run has written what it was given (for
// whoever changes what the writes go through: the file system, the data
// folder).
void finish_writes();

// Internals, exposed for tests.
namespace detail {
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
