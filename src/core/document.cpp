// The one owner of the loaded Document and of every change to it.
#include "core/document.h"

#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/model.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace mf::document {

namespace {

std::string id_of(const Json& record) {
    return text::field_text(record, "id");
}

// Records without an id are left out, so the empty string is never in the set, and a value that is
// not a list gives an empty set. The set serves as the taken ids from which model::new_id must
// keep away.
model::IdSet ids_of(const Json& list) {
    model::IdSet ids;
    if (list.is_array())
        for (const Json& r : list)
            if (std::string id = id_of(r); !id.empty())
                ids.insert(std::move(id));
    return ids;
}

Parts part_of(std::string_view key) {
    if (key == "profiles")
        return Part::Profiles;
    if (key == "groups")
        return Part::Groups;
    if (key == "templates")
        return Part::Templates;
    if (key == "settings")
        return Part::Settings;
    if (key == "history")
        return Part::History;
    return Part::Whole; // any other key: treat as a change of the whole
}

} // namespace

// Read from the keys of `after` alone: a change that sets templates and settings gives both flags
// joined. One key that part_of does not know adds Part::Whole.
Parts Change::parts() const {
    if (whole)
        return Part::Whole;
    Parts out;
    for (auto it = after.begin(); it != after.end(); ++it)
        out |= part_of(it.key());
    return out;
}

std::string_view sort_key(SortOrder order) {
    switch (order) {
    case SortOrder::Created:
        return "created";
    case SortOrder::Recent:
        return "recent";
    case SortOrder::Name:
        break;
    }
    return "name";
}

// Never fails: an unknown or empty key, as it may stand in the settings, gives Name, which is also
// what sort_key falls back to.
SortOrder sort_order_of(std::string_view key) {
    if (key == "created")
        return SortOrder::Created;
    if (key == "recent")
        return SortOrder::Recent;
    return SortOrder::Name;
}

// Starts with a blank document, so that the accessors have parts to return before load() has run.
Document::Document(QObject* parent) : QObject(parent), doc_(Snapshot::of(doc_schema::blank_doc())) {}

Document::~Document() {
    // What save_later handed to the writer is written before the Document
    // goes (the writer waits for it), and no failure of it is told to a
    // Document that is gone.
    writer_.reset();
}

const Json& Document::profiles() const {
    return doc_.profiles();
}
const Json& Document::groups() const {
    return doc_.groups();
}
const Json& Document::templates() const {
    return doc_.templates();
}
const Json& Document::history() const {
    return doc_.history();
}
const Json& Document::settings() const {
    return doc_.settings();
}

// ---- loading and saving ------------------------------------------------------

Document::Loaded Document::read_loaded() {
    Loaded loaded;
    loaded.snapshot = store::load_snapshot();
    // Read-only after a load means data.json could not be read: what came
    // back is a blank stand-in, and saving it would replace the user's file
    // even once the store could write again.
    loaded.stand_in = store::is_readonly();
    // Built from the very snapshot it travels with, and adopt takes both together, so that
    // positions in the index fit the list of profiles.
    loaded.index.build(loaded.snapshot.profiles());
    return loaded;
}

void Document::load() {
    finish_saves(); // the load reads what this run wrote last
    adopt(read_loaded());
}

void Document::adopt(Loaded loaded) {
    bump();
    handed_.reset();
    handed_log_.clear();
    // Asked before the snapshot is moved from. Without any parts in it, the document is built from
    // `loaded.doc` instead.
    const bool from_store = !loaded.snapshot.parts().empty();
    doc_ = from_store ? std::move(loaded.snapshot) : Snapshot::of(std::move(loaded.doc));
    index_ = std::move(loaded.index);
    index_ready_ = from_store || true;
    stand_in_ = loaded.stand_in;
    if (!stand_in_)
        on_disk_ = version();
    last_problem_.reset();
    refresh_unsaved();
    emit changed(Part::Whole);
}

Change Document::replace(Json whole) {
    bump();
    Change change{doc_.whole(), whole, true};
    doc_ = Snapshot::of(std::move(whole));
    handed_.reset();
    index_ready_ = false;
    stand_in_ = false;
    refresh_unsaved();
    emit changed(Part::Whole);
    return change;
}

Saving Document::saving() const {
    if (stand_in_)
        return Saving::StandIn;
    // Also read-only for a whole run without the single-instance lock.
    if (store::is_readonly() || store::held_read_only())
        return Saving::ReadOnly;
    return Saving::Allowed;
}

// Made at the first save, so a Document that never saves has no writer. finish_saves tests the
// pointer instead of calling this, so that waiting does not create one.
store::Writer& Document::writer() {
    if (!writer_) {
        writer_ = std::make_unique<store::Writer>();
        connect(writer_.get(), &store::Writer::written, this, &Document::take_written);
        connect(writer_.get(), &store::Writer::failed, this, &Document::take_failure);
        connect(writer_.get(), &store::Writer::merged, this, &Document::take_merged);
    }
    return *writer_;
}

// Compares with the snapshot handed over last. With none handed over yet the answer is false, and
// the save rotates the backups.
bool Document::only_settings_changed() const {
    return handed_ && doc_.shares_all_but(*handed_, "settings");
}

// Writes at once and reports a failure by throwing, unlike save_later, whose outcome arrives
// through the take_ methods. If the store merged changes from outside into the file, that merge is
// folded into the held document before outside_merged is emitted.
void Document::save() {
    if (stand_in_)
        // A stand-in is refused with the store's words: it has the same cause.
        throw SaveRefused(store::SAVE_REFUSED);
    const std::uint64_t ticket = ++save_ticket_;
    // Has to be asked before handed_ becomes doc_, after which the two would no longer differ in
    // anything.
    const store::Backups backups = only_settings_changed() ? store::Backups::Keep : store::Backups::Rotate;
    handed_ = doc_;
    // A copy of its own, to be the base of the merge below: fold_in overwrites handed_ and may
    // change doc_ while it still needs the base.
    const Snapshot handed = doc_;
    store::Saved saved;
    try {
        // Refuses by itself while read-only; written after every save_later.
        saved = writer().write_now(doc_, backups, ticket, merges_folded_);
    } catch (const SaveFailed& e) {
        // on_disk_ is left as it was, so a failed write never marks the present version as saved.
        last_problem_ = e.problem;
        refresh_unsaved();
        throw;
    }
    last_problem_.reset();
    on_disk_ = version();
    if (saved.merged || !saved.message().empty()) {
        Incoming incoming;
        if (saved.merged) {
            ++merges_folded_;
            incoming = fold_in(handed, saved.doc);
            incoming.report = saved.report;
            on_disk_ = version(); // nothing changed here meanwhile: the merge is what data.json holds
        }
        incoming.message = saved.message();
        refresh_unsaved();
        emit outside_merged(incoming);
    }
    refresh_unsaved();
}

// Hands the present state to the writer and returns; take_written, take_failure or take_merged
// hears of the outcome under this ticket. `on_failure` replaces the one of the save before, so
// only the latest save has a handler.
void Document::save_later(SaveFailure on_failure) {
    if (stand_in_)
        throw SaveRefused(store::SAVE_REFUSED);
    const std::uint64_t ticket = ++save_ticket_;
    const store::Backups backups = only_settings_changed() ? store::Backups::Keep : store::Backups::Rotate;
    handed_ = doc_;
    // The version is noted with the ticket because the document may change before the write is
    // done. If ticket 3 was asked for at version 7 and edits have led to version 9, take_written
    // sets on_disk_ to 7 and the document rightly stays unsaved.
    asked_.emplace_back(ticket, version());
    handed_log_.emplace_back(ticket, doc_);
    on_failure_ = std::move(on_failure);
    writer().put(doc_, backups, ticket, merges_folded_);
}

// Takes over the version that belongs to this ticket and drops it together with all earlier
// tickets, as a written later state settles them. on_disk_ only moves forward here, so a late
// message cannot take back what a newer save has reached.
void Document::take_written(std::uint64_t ticket) {
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (it->first == ticket &&
            (!on_disk_ || *on_disk_ < it->second)) // a later save may have told already
            on_disk_ = it->second;
        it = it->first <= ticket ? asked_.erase(it) : it + 1;
    }
    std::erase_if(handed_log_, [ticket](const auto& h) { return h.first <= ticket; });
    last_problem_.reset();
    refresh_unsaved();
}

// Tells only of the latest save: when a newer one has been asked for, that one carries the data
// and will report for itself. For the latest, on_failure_ is called and may return true to say
// that it has dealt with the failure; then neither last_problem_ nor save_failed is touched.
void Document::take_failure(std::uint64_t ticket, const QString& why, bool refused, SaveProblem problem) {
    std::erase_if(asked_, [ticket](const auto& a) { return a.first <= ticket; });
    std::erase_if(handed_log_, [ticket](const auto& h) { return h.first <= ticket; });
    refresh_unsaved();
    if (ticket != save_ticket_ || (on_failure_ && on_failure_()))
        return;
    last_problem_ = problem;
    emit save_failed(why.toStdString(), refused, problem);
}

void Document::take_merged(std::uint64_t ticket, const store::Saved& saved) {
    // The snapshot that this write was handed, the version both sides had.
    Incoming incoming;
    if (saved.merged) {
        // Raised before the save_later below, which passes this count on to the writer.
        ++merges_folded_;
        const Snapshot handed = handed_at(ticket);
        // Must be found out before fold_in, which changes doc_. It decides whether the merged
        // state is what the file holds or whether edits made since the write still have to follow.
        const bool unchanged = doc_.shares_all_but(handed, "");
        incoming = fold_in(handed, saved.doc);
        incoming.report = saved.report;
        if (unchanged && !incoming.change.empty())
            on_disk_ = version(); // what is held now is what the save wrote
        else if (!incoming.change.empty() && !stand_in_)
            save_later(); // later changes with the merge: written once more, so that unsaved() can end
        refresh_unsaved();
    }
    incoming.message = saved.message();
    if (!incoming.change.empty() || !incoming.message.empty())
        emit outside_merged(incoming);
}

// The state that the save with this ticket was given. A ticket no longer in the log falls back to
// the last state handed over, and without that to the present document.
Snapshot Document::handed_at(std::uint64_t ticket) const {
    for (const auto& [t, snap] : handed_log_)
        if (t == ticket)
            return snap;
    return handed_ ? *handed_ : doc_;
}

// Merges `theirs` into the held document, with `base` as the state both sides started from, so
// that edits made here since `base` count as this side's own. Only the parts whose value really
// changes go to set_parts; if there are none, no version is used up and `changed` is not emitted.
// The caller emits outside_merged.
Incoming Document::fold_in(const Snapshot& base, const Snapshot& theirs) {
    Incoming incoming;
    Merged m = merge3(base, doc_, theirs);
    incoming.report = m.report;
    Json after = Json::object();
    // Sharing is tested first, which spares shared parts the comparison by value. A key that the
    // held document lacks is taken over as well.
    for (const auto& [key, value] : m.doc.parts())
        if (!m.doc.shares(doc_, key) && (*value != doc_[key] || !doc_.contains(key)))
            after[key] = *value;
    // Read before set_parts, which moves the version on.
    const bool was_on_disk = written();
    if (!after.empty()) {
        incoming.change = set_parts(std::move(after));
        if (was_on_disk && doc_.shares_all_but(theirs, ""))
            on_disk_ = version();
    }
    // From now on `theirs` is what the next save is compared with in only_settings_changed, and
    // what handed_at falls back to.
    handed_ = theirs;
    refresh_unsaved();
    incoming.message = m.report.message();
    return incoming;
}

void Document::refresh_unsaved() {
    const bool now = !stand_in_ && on_disk_ != version();
    if (unsaved_ == now)
        return;
    unsaved_ = now;
    emit unsaved_changed(now);
}

void Document::set_unsaved(bool unsaved) {
    if (unsaved_ == unsaved)
        return;
    unsaved_ = unsaved;
    emit unsaved_changed(unsaved);
}

// Applies a step to a document that may have moved on since the step was made: the step's two
// sides are base and goal of a three-way merge with the present state. A change of the whole, or
// an empty one, goes to apply without a merge.
Change Document::patch(const Change& change) {
    if (change.whole || change.empty())
        return apply(change);
    Json after = Json::object();
    const Snapshot before = Snapshot::of(change.before);
    const Snapshot wanted = Snapshot::of(change.after);
    // Against the step's own before: what changed since (from outside) stays.
    const Merged m = merge3(before, doc_, wanted);
    // Only keys that the step names are taken from the merge, because its two partial snapshots
    // say nothing about the other parts. Parts that come out equal are left out, and if none
    // remain nothing is emitted.
    for (auto it = change.after.begin(); it != change.after.end(); ++it)
        if (m.doc[it.key()] != doc_[it.key()])
            after[it.key()] = m.doc[it.key()];
    if (after.empty())
        return {};
    return set_parts(std::move(after));
}

std::optional<Incoming> Document::check_outside() {
    if (saving() != Saving::Allowed)
        return std::nullopt;
    finish_saves();
    // The writer's reports may still wait as posted calls after finish(). Delivering them now lets
    // take_written and take_merged bring on_disk_ and the document up to date before the file is
    // compared.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    auto outside = store::outside_change();
    if (!outside)
        return std::nullopt;
    Incoming incoming = fold_in(outside->base, outside->theirs);
    if (incoming.change.empty())
        return std::nullopt;
    // When the merge holds something that the file lacks, the document is still unsaved after
    // fold_in and is written once more.
    if (unsaved())
        save_later();
    emit outside_merged(incoming);
    return incoming;
}

std::string Document::keep_aside() const {
    return store::keep_aside(doc_);
}

// Notes the copy's key once in a list in the settings; a list that is missing or of another type
// starts empty. A key already there gives an empty Change. Nothing is saved here, so the note
// lasts only if the caller saves.
Change Document::mark_offered(const store::ConflictCopy& copy) {
    Json s = settings();
    Json list = s.contains(store::OFFERED_COPIES_KEY) && s[std::string(store::OFFERED_COPIES_KEY)].is_array()
                    ? s[std::string(store::OFFERED_COPIES_KEY)]
                    : Json::array();
    if (std::find(list.begin(), list.end(), Json(copy.key)) != list.end())
        return {};
    list.push_back(copy.key);
    s[std::string(store::OFFERED_COPIES_KEY)] = std::move(list);
    return set_parts(Json{{"settings", std::move(s)}});
}

void Document::finish_saves() {
    if (writer_)
        writer_->finish();
}

// Uses only the `after` side. The Change returned has as its `before` what was held just now,
// which can differ from the `before` passed in.
Change Document::apply(const Change& change) {
    if (change.whole) {
        const bool stand_in = stand_in_;
        Change done = replace(change.after);
        stand_in_ = stand_in;
        return done;
    }
    return set_parts(change.after);
}

// The way of every change that is not of the whole. The order matters: old values are collected
// before any part is set, then the index is brought in step, then the unsaved flag, and `changed`
// is emitted last, so that listeners can query everything at once. Each value in `after` is the
// complete new part, not a piece to be added.
Change Document::set_parts(Json after, const IndexUpdate& update) {
    bump();
    Change change;
    for (auto it = after.begin(); it != after.end(); ++it)
        change.before[it.key()] = doc_[it.key()];
    for (auto it = after.begin(); it != after.end(); ++it)
        doc_.set(it.key(), it.value());
    change.after = std::move(after);
    if (change.after.contains("profiles")) {
        // Kept in step before anyone hears of the change.
        if (update && index_ready_)
            update(index_);
        // Without an updater, or when the index does not end up as long as the list, it is rebuilt
        // at the next look-up. An index that was stale before is not updated and stays stale.
        if (!update || index_.size() != profiles().size())
            index_ready_ = false;
    }
    refresh_unsaved();
    if (!change.empty())
        emit changed(change.parts());
    return change;
}

// ---- import ----------------------------------------------------------------------

Change Document::apply_import(const import_data::ImportResult& plan) {
    if (!plan.ok())
        return {};
    if (plan.replaces) {
        // Replaced as a whole, but a stand-in stays one: it is never saved.
        const bool stand_in = stand_in_;
        Change done = replace(plan.parts);
        stand_in_ = stand_in;
        return done;
    }
    if (plan.parts.empty())
        return {};
    // No index update is passed, so imported profiles cause a rebuild at the next look-up.
    return set_parts(plan.parts);
}

// ---- profiles ------------------------------------------------------------------

ProfileWrite Document::write_for(std::string_view editing_id) const {
    if (editing_id.empty())
        return ProfileWrite::Add;
    for (const Json& p : profiles())
        if (id_of(p) == editing_id)
            return ProfileWrite::Replace;
    return ProfileWrite::Add;
}

ProfileResult Document::put_profile(Json profile, std::string_view editing_id) {
    ProfileResult result;
    Json list = profiles();
    IndexUpdate update;
    if (write_for(editing_id) == ProfileWrite::Replace) {
        // In its place; fields that the form does not show are not kept.
        profile["id"] = std::string(editing_id);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (id_of(list[i]) == editing_id) {
                list[i] = profile;
                // Runs inside set_parts after the new list is in place, so profiles()[i] is the
                // new record. Only the position is captured, as `list` is moved away by then.
                update = [this, i](model::ProfileIndex& index) { index.replace(i, profiles()[i]); };
                break;
            }
        }
        result.how = ProfileWrite::Replace;
        result.id = std::string(editing_id);
    } else {
        // Appended: the list's order is the order of registration.
        result.id = model::new_id(ids_of(list), "p");
        // Overwrites any id the record came with, so an added profile cannot share one with an
        // existing record.
        profile["id"] = result.id;
        list.push_back(std::move(profile));
        result.how = ProfileWrite::Add;
        update = [this](model::ProfileIndex& index) { index.append(profiles().back()); };
    }
    result.change = set_parts(Json{{"profiles", std::move(list)}}, update);
    return result;
}

// Removes every record with this id. `gone` holds positions in the old list, in rising order:
// deleting "a" from a, b, a gives 0 and 2, and leaves one record in both list and index.
Change Document::delete_profile(std::string_view id) {
    Json kept = Json::array();
    std::vector<std::size_t> gone;
    const Json& list = profiles();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (id_of(list[i]) == id)
            gone.push_back(i);
        else
            kept.push_back(list[i]);
    }
    if (gone.empty())
        return {};
    return set_parts(Json{{"profiles", std::move(kept)}},
                     [gone](model::ProfileIndex& index) { index.erase(gone); });
}

// ---- selection helpers -----------------------------------------------------------

namespace {
Json copies(const Json& list, const std::vector<std::size_t>& positions) {
    Json out = Json::array();
    for (std::size_t i : positions)
        out.push_back(list[i]);
    return out;
}
} // namespace

// Follows the order of `ids`, not that of the list. Ids without a profile are passed over, and an
// id given twice yields its record twice.
Json Document::selected_profiles(const std::vector<std::string>& ids) const {
    Json out = Json::array();
    for (const std::string& id : ids)
        if (const Json* p = profile_by_id(id)) // the first record of an id
            out.push_back(*p);
    return out;
}

std::vector<std::string> Document::existing_ids(const std::vector<std::string>& ids) const {
    std::vector<std::string> kept;
    for (const std::string& id : ids)
        if (position_of(id))
            kept.push_back(id);
    return kept;
}

// Exact nicknames win, and all profiles that bear the name are returned. Otherwise the search
// counts only if it finds exactly one profile: three hits give an empty list, so an ambiguous
// query chooses nobody.
Json Document::enter_targets(std::string_view query) const {
    const std::string q = text::trim(query);
    if (q.empty())
        return Json::array();
    const model::ProfileIndex& index = profile_index();
    if (const auto found = index.match_nickname_exact(q); !found.empty())
        return copies(profiles(), found);
    const auto hits = index.search(q);
    return hits.size() == 1 ? copies(profiles(), hits) : Json::array();
}

Json Document::select_all_targets(std::string_view query) const {
    return copies(profiles(), select_all_positions(query));
}

// ---- quick look-ups ----------------------------------------------------------------

const model::ProfileIndex& Document::profile_index() const {
    // set_parts and replace may only mark the index stale, so a look-up can bear the cost of a
    // rebuild. Look-ups have to come through here rather than read index_ directly.
    if (!index_ready_) {
        index_.build(profiles());
        index_ready_ = true;
    }
    return index_;
}

std::vector<std::size_t> Document::search_positions(std::string_view query) const {
    return profile_index().search(query);
}

std::vector<std::size_t> Document::ordered_positions(std::vector<std::size_t> positions,
                                                     SortOrder order) const {
    return profile_index().sorted(std::move(positions), sort_key(order));
}

std::vector<std::size_t> Document::all_positions(SortOrder order) const {
    return profile_index().all_sorted(sort_key(order));
}

std::optional<std::size_t> Document::position_of(std::string_view id) const {
    return profile_index().position_of(id);
}

// Points into the held list, so it must not be kept across a change of the document.
const Json* Document::profile_by_id(std::string_view id) const {
    const auto at = position_of(id);
    return at ? &profiles()[*at] : nullptr;
}

std::vector<model::DuplicateHit> Document::duplicates_at(std::size_t position) const {
    const model::ProfileIndex& index = profile_index();
    if (position >= index.size())
        return {};
    return index.duplicate_hits(position, profiles(), index.id_at(position));
}

std::string Document::duplicate_reason_at(std::size_t position) const {
    const model::ProfileIndex& index = profile_index();
    if (position >= index.size())
        return {};
    return index.first_duplicate_reason(position, index.id_at(position));
}

// Sorted by name whatever sort order the settings hold. A query of nothing but white space selects
// all profiles.
std::vector<std::size_t> Document::select_all_positions(std::string_view query) const {
    const std::string q = text::trim(query);
    const model::ProfileIndex& index = profile_index();
    return q.empty() ? index.all_sorted("name") : index.sorted(index.search(q), "name");
}

// ---- groups ---------------------------------------------------------------------------

const Json* Document::find_group(std::string_view id) const {
    // Records without an id read as the empty string, so without this test an empty id would find
    // the first of them.
    if (id.empty())
        return nullptr;
    for (const Json& g : groups())
        if (id_of(g) == id)
            return &g;
    return nullptr;
}

std::optional<GroupMembers> Document::resolve_group(std::string_view id) const {
    const Json* group = find_group(id);
    if (!group)
        return std::nullopt;
    GroupMembers out;
    const Json& name = member(*group, "name");
    out.name = name.is_null() ? std::string() : text::text_of(name);
    out.profiles = store::resolve_group_members(profiles(), *group);
    const Json& ids = member(*group, "member_ids");
    const long long listed = ids.is_array() ? static_cast<long long>(ids.size()) : 0;
    // Five listed ids of which three resolve give 2 skipped. The difference is signed and held at
    // 0, in case more profiles than listed ids come back.
    out.skipped = std::max(0LL, listed - static_cast<long long>(out.profiles.size()));
    return out;
}

namespace {
// The first group whose trimmed name is `name`, the one save_group replaces.
template <typename List> auto group_named(List& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const Json& g) {
        const Json& n = member(g, "name");
        return g.is_object() && text::trim(n.is_null() ? std::string() : text::text_of(n)) == name;
    });
}
} // namespace

// Tells beforehand what save_group will do. Both trim the name and search with group_named, and
// they must go on doing so alike for the answer to hold.
GroupWrite Document::group_write_for(std::string_view raw_name) const {
    const Json& list = groups();
    return group_named(list, text::trim(raw_name)) != list.end() ? GroupWrite::Replace : GroupWrite::Add;
}

GroupResult Document::save_group(std::string_view raw_name, const std::vector<std::string>& member_ids) {
    const std::string name = text::trim(raw_name);
    Json members = Json::array();
    for (const std::string& id : member_ids)
        members.push_back(id);
    Json list = groups();
    GroupResult result;
    const auto same = group_named(list, name);
    if (same != list.end()) {
        // The first group of that name gets the members, without asking.
        (*same)["member_ids"] = std::move(members);
        result.how = GroupWrite::Replace;
        result.id = id_of(*same);
    } else {
        std::vector<std::string> taken;
        for (const Json& g : list)
            taken.push_back(id_of(g));
        result.id = model::new_id(taken, "g");
        list.push_back(Json{{"id", result.id}, {"name", name}, {"member_ids", std::move(members)}});
        result.how = GroupWrite::Add;
    }
    result.change = set_parts(Json{{"groups", std::move(list)}});
    return result;
}

Change Document::delete_group(std::string_view id) {
    // Leaves early for an unknown or empty id, so no change is emitted, and an empty id cannot
    // sweep away the groups that have none.
    if (!find_group(id))
        return {};
    Json kept = Json::array();
    for (const Json& g : groups())
        if (id_of(g) != id)
            kept.push_back(g);
    return set_parts(Json{{"groups", std::move(kept)}});
}

// ---- templates ------------------------------------------------------------------------

Json Document::all_templates() const {
    Json out = model::builtin_templates();
    if (!out.is_array())
        out = Json::array();
    for (const Json& t : templates()) {
        const std::string id = id_of(t);
        if (id.empty())
            continue;
        const auto same = std::find_if(out.begin(), out.end(), [&](const Json& b) { return id_of(b) == id; });
        if (same != out.end())
            *same = t;
        else
            out.push_back(t);
    }
    return out;
}

Json Document::user_templates() const {
    Json out = Json::array();
    for (const Json& t : templates())
        if (!id_of(t).empty())
            out.push_back(t);
    return out;
}

// Returns the stored id without checking that such a template exists; active_template is the one
// that falls back to the default when it does not.
std::string Document::active_template_id() const {
    const Json& s = settings();
    if (const auto a = s.find("activeTemplateId"); a != s.end())
        return text::text_of(*a);
    return id_of(model::default_template());
}

Json Document::active_template(std::string_view chosen_id) const {
    std::string id(chosen_id);
    if (id.empty())
        id = text::text_of(member(settings(), "activeTemplateId"));
    for (const Json& t : all_templates())
        if (id_of(t) == id)
            return t;
    return model::default_template();
}

std::string Document::new_template_id() const {
    return model::new_id(ids_of(all_templates()), "t");
}

// A user template keeps its id, so storing the copy replaces the original. A built-in one gets a
// new id and a marked name instead: "A" becomes "A（自分用）", and a nameless one "書式（自分用）".
Json Document::edited_copy(const Json& tmpl, std::string_view block) const {
    Json copy = tmpl.is_object() ? tmpl : Json::object();
    copy["block"] = std::string(block);
    if (id_of(copy).starts_with("builtin.")) {
        copy["id"] = new_template_id();
        const Json& n = member(copy, "name");
        const std::string name = n.is_null() ? std::string() : text::text_of(n);
        copy["name"] = (name.empty() ? std::string("書式") : name) + "（自分用）";
    }
    return copy;
}

// Joins a list of templates with the one just edited. The edited one takes the place of the entry
// with its id, or goes to the end if there is none, unless it is a built-in one. Entries that are
// not objects are dropped.
Json detail::merge_bundle(const Json& bundle, const Json& edited) {
    Json result = Json::array();
    model::IdSet taken;
    const std::string edited_id = id_of(edited);
    if (bundle.is_array()) {
        for (const Json& entry : bundle) {
            if (!entry.is_object())
                continue;
            Json copy = entry;
            copy.erase("_templates");
            if (!edited_id.empty() && id_of(copy) == edited_id)
                copy = edited;
            std::string id = id_of(copy);
            // Keeps ids unique: of two entries with the id t1, the first keeps it and the second
            // gets a new one.
            if (id.empty() || taken.count(id)) {
                id = model::new_id(taken, "t");
                copy["id"] = id;
            }
            taken.insert(id);
            result.push_back(std::move(copy));
        }
    }
    if (!edited_id.empty() && !taken.count(edited_id) && !edited_id.starts_with("builtin."))
        result.push_back(edited);
    return result;
}

// Takes a template, alone or with a whole list under "_templates". With that list the stored
// templates are replaced by it, so those it does not contain are gone; without it only the one
// template is added or replaced. Either way it becomes the active one.
Change Document::store_template(const Json& result) {
    Json tmpl = result.is_object() ? result : Json::object();
    std::optional<Json> bundle;
    if (const auto it = tmpl.find("_templates"); it != tmpl.end()) {
        // Copied out before the erase, which destroys the value that `it` points to. The key must
        // not stay in the stored template.
        bundle = *it;
        tmpl.erase(it);
    }
    // Done before the list is built, as both branches find the template's earlier version by its
    // id.
    if (id_of(tmpl).empty())
        tmpl["id"] = new_template_id();
    const std::string id = id_of(tmpl);

    Json list = Json::array();
    if (bundle) {
        list = detail::merge_bundle(*bundle, tmpl);
    } else {
        // An edited user template moves to the end of the list.
        for (const Json& t : templates())
            if (id_of(t) != id)
                list.push_back(t);
        list.push_back(tmpl);
    }
    Json s = settings();
    s["activeTemplateId"] = id;
    // Held in the stored form, which the chooser and the next save see.
    return set_parts(Json{{"templates", doc_schema::norm_templates(list)}, {"settings", std::move(s)}});
}

Change Document::set_active_template(std::string_view id) {
    Json s = settings();
    s["activeTemplateId"] = std::string(id);
    return set_parts(Json{{"settings", std::move(s)}});
}

// ---- settings ---------------------------------------------------------------------------

SortOrder Document::sort_order() const {
    const Json& mode = member(settings(), "sortMode");
    return sort_order_of(mode.is_null() ? std::string() : text::text_of(mode));
}

Change Document::set_sort_order(SortOrder order) {
    Json s = settings();
    s["sortMode"] = std::string(sort_key(order));
    return set_parts(Json{{"settings", std::move(s)}});
}

// Sets the given keys and leaves all others as they are. When each value equals the one held,
// nothing is emitted and no new version arises.
Change Document::put_settings(const Json& values) {
    if (!values.is_object())
        return {};
    Json s = settings().is_object() ? settings() : Json::object();
    bool differs = false;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto old = s.find(it.key());
        if (old == s.end() || *old != it.value()) {
            s[it.key()] = it.value();
            differs = true;
        }
    }
    if (!differs)
        return {};
    return set_parts(Json{{"settings", std::move(s)}});
}

// ---- history ----------------------------------------------------------------------------

namespace {
// The first `max` code points of a UTF-8 text.
std::string cut_chars(std::string_view s, std::size_t max, bool& cut) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // between characters. With max 2, "aéb" (bytes 61 C3 A9 62) stops at index 3 and gives
        // "aé". A text of exactly max characters is not cut.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == max) {
                cut = true;
                return std::string(s.substr(0, i));
            }
            ++count;
        }
    }
    cut = false;
    return std::string(s);
}
} // namespace

// Gives the history with the text added, or nothing when the text is blank or equals the newest
// entry. White space at the ends is ignored in that comparison, but the text is stored as it came.
std::optional<Json> detail::history_with(const Json& history, std::string_view raw, long long count) {
    const std::string_view trimmed = text::trim_view(raw);
    if (trimmed.empty())
        return std::nullopt;
    Json list = history.is_array() ? history : Json::array();
    if (!list.empty()) {
        const Json& newest = list.back();
        if (newest.is_object() && newest.contains("text") && newest["text"].is_string() &&
            text::trim_view(newest["text"].get_ref<const std::string&>()) == trimmed)
            return std::nullopt;
    }
    bool cut = false;
    Json entry = {{"at", calendar::iso_time(calendar::now())},
                  {"count", count},
                  {"text", cut_chars(raw, doc_schema::HISTORY_TEXT_MAX, cut)}};
    if (cut)
        entry["truncated"] = true;
    list.push_back(std::move(entry));
    // The newest entry is at the end, so the oldest go first: the 51st entry pushes out the first.
    while (list.size() > doc_schema::HISTORY_MAX)
        list.erase(list.begin());
    return list;
}

Change Document::add_history(std::string_view raw, long long count) {
    auto list = detail::history_with(history(), raw, count);
    if (!list)
        return {};
    return set_parts(Json{{"history", std::move(*list)}});
}

Change Document::clear_history() {
    return set_parts(Json{{"history", Json::array()}});
}

} // namespace mf::document
