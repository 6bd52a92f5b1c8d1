#pragma once
// The one owner of the loaded Document. Every change to the user's data goes
// through an operation here: it changes the held Document and hands back a
// Change, the values of the parts it touched before and after, so that the
// caller can take it back (its inverse) or do it again. Saving is separate
// (`save`), so that a caller decides what happens when the store refuses.
#include "base/json.h"
#include "core/errors.h"
#include "core/import_data.h"
#include "core/merge3.h"
#include "core/model.h"
#include "core/snapshot.h"

#include <QFlags>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mf::store {
class Writer;
struct Saved;
struct ConflictCopy;
} // namespace mf::store

namespace mf::document {

// The parts of a Document that an operation may change.
enum class Part : unsigned {
    None = 0,
    Profiles = 1 << 0,
    Groups = 1 << 1,
    Templates = 1 << 2,
    Settings = 1 << 3,
    History = 1 << 4,
    Whole = 1 << 5, // the Document was replaced as a whole (a load)
};
Q_DECLARE_FLAGS(Parts, Part)
Q_DECLARE_OPERATORS_FOR_FLAGS(Parts)

// What one operation did: the touched top-level keys with their values
// before and after (both maps of the same keys), or for a replaced Document
// the whole Document before and after.
struct Change {
    Json before = Json::object();
    Json after = Json::object();
    bool whole = false;

    bool empty() const { return !whole && after.empty(); }
    Parts parts() const;
    Change inverse() const { return {after, before, whole}; }
};

// Whether the held Document may be written over data.json.
enum class Saving {
    Allowed,
    ReadOnly, // data.json could not be read at the last load, or this run has no lock
    StandIn,  // the held Document is the blank stand-in of such a load
};

// How the saved list is ordered (the setting `sortMode`).
enum class SortOrder { Name, Created, Recent };
std::string_view sort_key(SortOrder order);
SortOrder sort_order_of(std::string_view key); // unknown keys order by name

// How a profile from the form is written.
enum class ProfileWrite {
    Replace, // over the saved profile that the form edits, in its place
    Add,     // appended with a new id
};
struct ProfileResult {
    ProfileWrite how = ProfileWrite::Add;
    std::string id;
    Change change;
};

enum class GroupWrite { Replace, Add };
struct GroupResult {
    GroupWrite how = GroupWrite::Add;
    std::string id;
    Change change;
};

// A group's members as the window selects them.
struct GroupMembers {
    std::string name;
    Json profiles = Json::array(); // in the group's order
    long long skipped = 0;         // member ids without a saved profile
};

// A change from outside (data.json changed by someone else) folded into the
// held Document: `change` is what it did to the held Document. It is no step
// of the user's: the window does not record it for undo, and its steps go
// on through patch(), so that Ctrl+Z never takes the outside change back.
struct Incoming {
    Change change;
    MergeReport report;
    std::string message; // one message for the window, "" when nothing showed
};

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr); // a blank Document, not loaded
    ~Document() override;

    // The held Document as it is now, for any thread: it costs a copy of
    // the parts' pointers, and later changes leave it as it is.
    const Snapshot& snapshot() const { return doc_; }
    // Another number after every change of the held Document: what was read
    // of it under one number holds while the number stays.
    std::uint64_t version() const { return version_; }

    // ---- the held data -------------------------------------------------------
    // The whole Document as one value (a copy).
    Json data() const { return doc_.whole(); }
    const Json& profiles() const;
    const Json& groups() const;
    const Json& templates() const;
    const Json& settings() const;
    const Json& history() const;

    // ---- loading and saving --------------------------------------------------
    // Loads data.json through the store and holds what came back. After a
    // load that could not read the file, the held Document is a stand-in
    // that is never saved. Not a step to take back: what was held before
    // is dropped, not copied.
    void load();
    // The two halves of a load: what the store read, with the keys of its
    // profiles already made, read in any thread (while the window is being
    // built, say); then held by the Document in its own thread.
    struct Loaded {
        Json doc;          // a Document given as a value (when `snapshot` is empty)
        Snapshot snapshot; // the store's load, shared with what it remembers of data.json
        bool stand_in = false;
        model::ProfileIndex index;
    };
    static Loaded read_loaded();
    void adopt(Loaded loaded);
    // Holds a Document given as a whole (a fresh load made elsewhere, or one
    // built by a test); it counts as read.
    Change replace(Json whole);
    Saving saving() const;
    bool holds_stand_in() const { return stand_in_; }
    // Writes the held Document through the store's writer and waits for
    // it. Throws SaveRefused while saving is not allowed, SaveFailed when
    // the write fails. A save that changes nothing but the settings since
    // the one before leaves the backups as they are.
    void save();
    // Hands a snapshot of the held Document to the store's writer, and goes
    // on at once. Throws SaveRefused for a stand-in, as save() does; what
    // the write itself throws comes back as save_failed, unless another
    // save was asked for meanwhile (its own result then counts). Before
    // that, `on_failure` is called in the Document's thread: when it returns
    // true, the failure is dealt with and not told.
    using SaveFailure = std::function<bool()>;
    void save_later(SaveFailure on_failure = {});
    // Whether data.json holds the held Document, as far as this run knows:
    // after a load of it, or once a save of it was written, until the next
    // change.
    bool written() const { return on_disk_ == version(); }
    // Waits until every save_later of the run has been written; a failure
    // is still told by save_failed, once the event loop delivers it. A load
    // waits for them by itself.
    void finish_saves();
    // Puts the values of `change.after` back into the held Document (redo;
    // with the inverse, undo). Saves nothing.
    Change apply(const Change& change);
    // Applies what `change` did (from its before to its after) onto the
    // held Document as it is now, record by record, so that what came in
    // from outside since stays: for undo and redo once an Incoming was
    // folded in. Saves nothing.
    Change patch(const Change& change);

    // ---- what is not on disk -------------------------------------------------
    // Whether the held Document has changes that no write put into
    // data.json yet: a save failed, or one is still on its way. A stand-in
    // and a Document only read have none.
    bool unsaved() const { return unsaved_; }
    // Why the last save failed, until one succeeds.
    std::optional<SaveProblem> last_problem() const { return last_problem_; }
    // Compares data.json with what this run last read or wrote, and when
    // someone else changed it, merges their version into the held one,
    // saves the result (save_later) and tells it by `outside_merged` as
    // well as returning it. For the window's activation: file watchers are
    // unreliable on synchronised folders. Nothing while saving is not
    // allowed or nothing changed.
    std::optional<Incoming> check_outside();
    // Writes the held Document beside data.json under
    // store::KEPT_ASIDE_PREFIX + stamp + ".json" (for closing without a
    // save that went through); its file name. Throws SaveFailed.
    std::string keep_aside() const;
    // Adds the conflict copy to the ones offered already (a settings
    // change; the caller saves it).
    Change mark_offered(const store::ConflictCopy& copy);

    // ---- import ----------------------------------------------------------------
    // Applies what an import planned against this Document (import_data):
    // the parts it changes, or for a replacing import the whole Document.
    // Nothing for a plan with an error. Saves nothing.
    Change apply_import(const import_data::ImportResult& plan);

    // ---- profiles ------------------------------------------------------------
    // Replace while `editing_id` names a saved profile; Add when it is empty
    // or the profile vanished meanwhile (an import or a reload removed it).
    ProfileWrite write_for(std::string_view editing_id) const;
    ProfileResult put_profile(Json profile, std::string_view editing_id);
    Change delete_profile(std::string_view id); // every profile with this id

    // ---- selection helpers (the selection itself is the window's) ------------
    // The profiles of the ids in selection order; an id without a profile is
    // skipped, of equal ids the first record counts.
    Json selected_profiles(const std::vector<std::string>& ids) const;
    std::vector<std::string> existing_ids(const std::vector<std::string>& ids) const;
    // Who Enter in the search field selects: every profile whose nickname
    // equals the query after folding, else the only search hit; empty when
    // neither gives anyone.
    Json enter_targets(std::string_view query) const;
    // Who "全選択" selects: the search hits, or everyone for an empty query,
    // by name.
    Json select_all_targets(std::string_view query) const;

    // ---- quick look-ups over the held profiles ------------------------------
    // Answered from keys kept with the Document (folded texts, readings, the
    // duplicate index and the id table), made once per profile and kept in
    // step with every change, so that a keystroke or a click costs a scan of
    // short texts or a table look-up instead of folding everyone again.
    // Positions are indexes into profiles(), valid until the next change.
    const model::ProfileIndex& profile_index() const;
    // The search hits in list order, and any positions in a saved-list order.
    std::vector<std::size_t> search_positions(std::string_view query) const;
    std::vector<std::size_t> ordered_positions(std::vector<std::size_t> positions, SortOrder order) const;
    std::vector<std::size_t> all_positions(SortOrder order) const;
    // The first profile with this id, or null.
    const Json* profile_by_id(std::string_view id) const;
    std::optional<std::size_t> position_of(std::string_view id) const;
    // The other profiles that may be the same person as the one at
    // `position`, its own id left out; and the reason of the first of them
    // (empty for none), which is what a card shows.
    std::vector<model::DuplicateHit> duplicates_at(std::size_t position) const;
    std::string duplicate_reason_at(std::size_t position) const;
    // Who "全選択" selects, as positions by name.
    std::vector<std::size_t> select_all_positions(std::string_view query) const;

    // ---- groups ----------------------------------------------------------------
    const Json* find_group(std::string_view id) const;
    std::optional<GroupMembers> resolve_group(std::string_view id) const;
    // A group whose trimmed name equals `name` gets the members; otherwise a
    // new group is appended.
    GroupResult save_group(std::string_view name, const std::vector<std::string>& member_ids);
    // Replace when save_group would give `name`'s members to a stored group.
    GroupWrite group_write_for(std::string_view name) const;
    Change delete_group(std::string_view id);

    // ---- templates ---------------------------------------------------------------
    Json all_templates() const;  // the built-ins, replaced or followed by the user's
    Json user_templates() const; // the user's with an id, in their order
    std::string active_template_id() const;
    // The template of `chosen_id` (the chooser's entry), or of the setting
    // when that is empty; the default template when none has the id.
    Json active_template(std::string_view chosen_id = {}) const;
    std::string new_template_id() const;
    // A copy of the template with another block. A built-in is never
    // changed: its copy becomes a template of the user's own, with a new id
    // and the built-in's name followed by "（自分用）".
    Json edited_copy(const Json& tmpl, std::string_view block) const;
    // Stores what the template editor returned: the template, and in its
    // "_templates" entry the editor's full list of user templates. Makes the
    // template the active one.
    Change store_template(const Json& result);
    Change set_active_template(std::string_view id);

    // ---- settings ------------------------------------------------------------------
    SortOrder sort_order() const;
    Change set_sort_order(SortOrder order);
    // Sets the settings named in `values` (a map), keeping every other one.
    // Nothing when each already holds its value.
    Change put_settings(const Json& values);

    // ---- history ---------------------------------------------------------------------
    // Adds an entry for a copied text with the number of people. Nothing
    // for a blank text or one equal to the newest entry (both trimmed).
    Change add_history(std::string_view text, long long count);
    Change clear_history();

signals:
    void changed(mf::document::Parts parts);
    // A save_later could not be written: `why` in the store's words,
    // whether the store refused it (SaveRefused) rather than failed, and
    // what kind of trouble it was.
    void save_failed(const std::string& why, bool refused, mf::SaveProblem problem);
    // unsaved() turned to `unsaved`.
    void unsaved_changed(bool unsaved);
    // A change from outside was folded into the held Document (by a save or
    // by check_outside).
    void outside_merged(const mf::document::Incoming& incoming);

private:
    // A map of top-level keys to new values. A change of the profiles that
    // knows what it did brings `update` for the kept keys; any other change
    // of them has the keys made again when next asked for.
    using IndexUpdate = std::function<void(model::ProfileIndex&)>;
    Change set_parts(Json after, const IndexUpdate& update = {});

    // Every change of doc_ moves the version on.
    void bump() { ++version_; }
    store::Writer& writer();
    void take_written(std::uint64_t ticket);
    void take_failure(std::uint64_t ticket, const QString& why, bool refused, SaveProblem problem);
    void take_merged(std::uint64_t ticket, const store::Saved& saved);
    // Folds `theirs` (data.json now) in, against `base`, the version both
    // sides had; what changed the held Document.
    Incoming fold_in(const Snapshot& base, const Snapshot& theirs);
    void set_unsaved(bool unsaved);
    void refresh_unsaved();
    Snapshot handed_at(std::uint64_t ticket) const;
    // Whether a save of the held Document may leave the backups alone.
    bool only_settings_changed() const;

    Snapshot doc_;
    std::uint64_t version_ = 0;
    bool stand_in_ = false;
    // Counts the saves asked for: a failure of save_later is told only while
    // no other save came after it.
    std::uint64_t save_ticket_ = 0;
    std::unique_ptr<store::Writer> writer_;
    // What was last handed to the writer since the last load: a save that
    // differs from it only in the settings keeps the backups.
    std::optional<Snapshot> handed_;
    // The version each save still to be told was asked for at.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked_;
    SaveFailure on_failure_;
    // The version() that data.json holds, as far as this run knows.
    std::optional<std::uint64_t> on_disk_;
    mutable model::ProfileIndex index_;
    mutable bool index_ready_ = false;
    bool unsaved_ = false;
    // How many merges of the writer were folded into the held Document.
    std::uint64_t merges_folded_ = 0;
    // The snapshot each save_later still to be told was handed.
    std::vector<std::pair<std::uint64_t, Snapshot>> handed_log_;
    std::optional<SaveProblem> last_problem_;
};

namespace detail {
// The editor's list of user templates merged with the edited template.
Json merge_bundle(const Json& bundle, const Json& edited);
// The history list with an entry for `text` added (stamped now, cut to the
// longest kept text, the oldest entries dropped beyond the most kept), or
// nothing for a blank text or one equal to the newest entry (both trimmed).
std::optional<Json> history_with(const Json& history, std::string_view text, long long count);
} // namespace detail

} // namespace mf::document
