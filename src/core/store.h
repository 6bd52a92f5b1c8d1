#pragma once
// The document store: where data.json lives, loading it with retries, backups
// and quarantine, saving it atomically with rotating backups and snapshots,
// and the read-only state that protects a file that could not be read. The
// only unit that reads or writes data.json and its companions; saves made
// while the window goes on run through one Writer in a thread of its own.
#include "base/json.h"
#include "core/data_folder.h"
#include "core/errors.h"
#include "core/merge3.h"
#include "core/platform/platform.h"
#include "core/safeio.h"
#include "core/snapshot.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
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
// folder (only the exact temporary names the store makes). A temporary
// data.json that holds a save not in data.json stays: kept_saves() offers
// it. Returns the names removed. Meant for the start, once this copy holds
// the single-instance lock.
std::vector<std::string> remove_leftovers();

// A save that a failed write left in a temporary data.json: whole, holding
// a Document other than data.json's, and newer by its own savedAt stamp.
struct KeptSave {
    Path path;              // the temporary file
    std::string name;       // its file name, as the user sees it
    std::string saved_at;   // its savedAt stamp ("2024-05-01T09:30:15")
    std::size_t people = 0; // how many people it holds
    // What it holds that data.json does not, in one line for the question
    // ("人物 2 人を追加・1 人を変更"; "" when only settings differ).
    std::string summary;
};
// The kept saves of the data folder, newest first. Never removes anything.
std::vector<KeptSave> kept_saves();
// Puts the kept save in place of data.json (data.json goes to the backups
// as at any save) and removes the temporary file. Throws SaveRefused or
// SaveFailed; the temporary file stays when it fails.
void restore_kept(const KeptSave& kept);
// Keeps the save aside under KEPT_ASIDE_PREFIX + stamp + ".json" (copied
// first, so that a failed rename loses nothing) and removes the temporary
// file. Returns the new file name; throws SaveFailed.
std::string keep_kept_aside(const KeptSave& kept);
inline constexpr std::string_view KEPT_ASIDE_PREFIX = "data.保存できなかった変更-";
// Writes `doc` beside data.json under KEPT_ASIDE_PREFIX + stamp + ".json"
// (for closing without a save that went through); its file name. Throws
// SaveFailed.
std::string keep_aside(const document::Snapshot& doc);

// A copy of data.json that a sync client left beside it when both sides
// changed it (OneDrive "data-<PC名>.json", Dropbox "data (… conflicted copy
// …).json", Google Drive "data (1).json", Syncthing
// "data.sync-conflict-<date>-<time>-<id>.json").
struct ConflictCopy {
    Path path;
    std::string name;
    std::string client; // "OneDrive", "Dropbox", "Google ドライブ", "Syncthing"
    // Stands for this very file in the settings' list of offered copies:
    // the name with the file's size and a hash of its content, so that a
    // new copy under an old name is offered again.
    std::string key;
};
// The setting that lists the keys of the conflict copies offered already.
inline constexpr std::string_view OFFERED_COPIES_KEY = "offeredConflictCopies";
// Which sync client's conflict copy of data.json `name` is, if any.
std::optional<std::string> conflict_client(std::string_view name);
// The conflict copies beside data.json whose keys `settings` does not list
// yet under OFFERED_COPIES_KEY, by name.
std::vector<ConflictCopy> conflict_copies(const Json& settings);

// The words of a failed save, from the kind of trouble and the system's own
// text (which goes last, in brackets). Names the file once.
std::string save_failure_text(SaveProblem problem, const std::string& system_text, const Path& data);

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

// What a save found and did: when data.json had been changed by someone
// else since this run last read or wrote it, the save merged that version
// with the one saved (document::merge3) and wrote the result.
struct Saved {
    bool merged = false;
    document::Snapshot doc;       // what data.json holds now (when merged)
    document::MergeReport report; // what came in from outside (when merged)
    bool recreated = false;       // data.json had been removed: written again
    bool older_replaced = false;  // an older version had been put back: the held one written over it
    std::string unreadable_kept;  // data.json was no Document: its bytes were kept under this name
    // One message for the window; "" when nothing is worth telling.
    std::string message() const;
};

// Loading never throws; saving throws SaveRefused or SaveFailed. Loads and
// saves of any thread take their turns. A load remembers what it read, and
// a save what it wrote, as the version both sides had.
Json load_doc();
document::Snapshot load_snapshot();
Saved save_doc(const Json& doc, Backups backups = Backups::Rotate);
Saved save_doc(const document::Snapshot& doc, Backups backups = Backups::Rotate);

// data.json as someone else left it, when it is not what this run last read
// or wrote (by size, time and a hash of the content) and reads as a
// Document; with the version both sides had, to merge against. Nothing when
// it is unchanged, missing or unreadable (the next save tells).
struct Outside {
    document::Snapshot theirs;
    document::Snapshot base;
};
std::optional<Outside> outside_change();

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

    // `merges_seen`: how many of the merges this Writer told (merged) the
    // snapshot's owner had folded in when it took the snapshot; the outside
    // changes of the later ones are merged into it before it is written.
    void put(document::Snapshot doc, Backups backups, std::uint64_t ticket, std::uint64_t merges_seen = 0);
    // Writes at once, after what was put before, and throws what the save
    // throws; a put snapshot not yet written is dropped for this one.
    Saved write_now(const document::Snapshot& doc, Backups backups, std::uint64_t ticket,
                    std::uint64_t merges_seen = 0);
    // Waits until everything put so far is written (or failed).
    void finish();

signals:
    void written(quint64 ticket);
    // The write of `ticket` found an outside change and wrote the merge.
    void merged(quint64 ticket, const mf::store::Saved& saved);
    // `why` in the store's words; `refused` for SaveRefused; `problem` says
    // what kind of trouble it was.
    void failed(quint64 ticket, const QString& why, bool refused, mf::SaveProblem problem);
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
// folder, and the end of the program or of the desktop session).
void finish_writes();
// On POSIX, SIGTERM and SIGHUP (a log-off, a shutdown) finish the pending
// writes and then end the program as the signal would; `quit` is called in
// the main thread first (the window closes there). Nothing on Windows, where
// the end of the desktop session reaches the window through Qt.
void finish_writes_on_termination(std::function<void()> quit);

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
