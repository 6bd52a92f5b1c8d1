/*
 * Keeps the chosen ids in one ordered set and caches where each was found in a Document. The
 * public mutators emit `changed` at most once, after the set is final, while the pruning installed
 * by `follow` emits nothing. Look-ups pass through `found_at`, whose parallel lists of ids and
 * positions belong to one Document and version. `add_positions` can extend those lists early;
 * otherwise the next look-up repairs them.
 */
#include "core/selection.h"

#include "base/common_ends.h"
#include "base/text.h"
#include "core/document.h"

#include <algorithm>

namespace mf::document {

namespace {
QString id_of(const Json& record) {
    return text::qs(text::field_text(record, "id"));
}
} // namespace

Selection::Selection(QObject* parent) : QObject(parent) {}

std::vector<std::string> Selection::id_texts() const {
    std::vector<std::string> out;
    out.reserve(set_.size());
    for (const QString& id : set_.ids())
        out.push_back(text::us(id));
    return out;
}

bool Selection::set_selected(const QString& id, bool on) {
    // Both calls return false when the id is already in the wanted state, so a repeated request
    // emits nothing.
    if (on ? !set_.add(id) : !set_.remove(id))
        return false;
    emit changed();
    return true;
}

int Selection::add_profiles(const Json& profiles) {
    int added = 0;
    for (const Json& p : profiles)
        added += set_.add(id_of(p)) ? 1 : 0;
    if (added > 0)
        emit changed();
    return added;
}

int Selection::add_positions(const Document& doc, const std::vector<std::size_t>& positions) {
    const Json& people = doc.profiles();
    const model::ProfileIndex& index = doc.profile_index();
    // Where the ids held so far were found is still known: the positions of
    // those added are kept with them, so the next look-up finds them there.
    const bool known = found_in_ == &doc && found_version_ == doc.version() && found_for_ == set_.ids();
    set_.reserve(positions.size());
    int added = 0;
    for (const std::size_t at : positions) {
        if (at >= people.size())
            continue;
        // The index holds each id as the record has it; that is its text
        // unless white space around it is to be trimmed.
        const std::string& held = index.id_at(at);
        QString id = text::is_trimmed(held) ? text::qs(held) : id_of(people[at]);
        if (!set_.add(id))
            continue;
        ++added;
        // The two cache lists grow together, and only after a successful add, which keeps
        // `found_for_` equal to the selected ids.
        if (known) {
            // Of records that share an id the first counts, wherever the
            // one added stands.
            found_.emplace_back(index.first_with_id_at(at));
            found_for_.push_back(std::move(id));
        }
    }
    if (added > 0)
        emit changed();
    return added;
}

bool Selection::move(int from, int to) {
    const int count = static_cast<int>(set_.size());
    if (from < 0 || from >= count)
        return false;
    // The check above ensures at least one id, so the bounds are in order. With 4 ids, a `to` of 9
    // becomes 3, and moving the last id there changes nothing.
    to = std::clamp(to, 0, count - 1);
    if (from == to)
        return false;
    set_.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    emit changed();
    return true;
}

bool Selection::set_ids(const QStringList& ids) {
    // Order counts in this comparison. Passing `ids()` itself also ends here, before the clear
    // below could empty the argument.
    if (ids == set_.ids())
        return false;
    set_.clear();
    set_.add_all(ids);
    emit changed();
    return true;
}

namespace {
template <class Set> bool keep_present(Set& set, const Document& doc) {
    const std::size_t had = set.size();
    // Ids are only ever removed here, so comparing sizes is enough to detect a change.
    set.keep_if([&doc](const QString& id) { return doc.position_of(text::us(id)).has_value(); });
    return set.size() != had;
}
} // namespace

bool Selection::drop_missing(const Document& doc) {
    if (!keep_present(set_, doc))
        return false;
    emit changed();
    return true;
}

void Selection::follow(const Document& doc) {
    // With `this` as context, the connection ends when the Selection is destroyed.
    connect(&doc, &Document::changed, this, [this, &doc](Parts parts) {
        if (parts & (Part::Profiles | Part::Whole))
            keep_present(set_, doc);
    });
}

const std::vector<std::optional<std::size_t>>& Selection::found_at(const Document& doc) const {
    const QStringList& ids = set_.ids();
    if (found_in_ != &doc || found_version_ != doc.version()) {
        found_for_.clear();
        found_.clear();
        found_version_ = doc.version();
        found_in_ = &doc;
    }
    const qsizetype had = found_for_.size();
    const qsizetype want = ids.size();
    // Only the stretch between the matching ends is looked up. If a b c d becomes a c b d, head
    // and tail are 1, so c and b are searched again and replace the middle two positions.
    const auto [head, tail] = common_ends(
        had, want, [&](qsizetype i) { return found_for_[i] == ids[i]; },
        [&](qsizetype i, qsizetype j) { return found_for_[i] == ids[j]; });
    std::vector<std::optional<std::size_t>> middle;
    middle.reserve(static_cast<std::size_t>(want - head - tail));
    for (qsizetype i = head; i < want - tail; ++i)
        middle.push_back(doc.position_of(text::us(ids[i])));
    // Iterators are made afresh for each use because the erase and the insert invalidate earlier
    // ones.
    const auto at = [this](qsizetype i) { return found_.begin() + static_cast<std::ptrdiff_t>(i); };
    found_.erase(at(head), at(had - tail));
    found_.insert(at(head), middle.begin(), middle.end());
    found_for_ = ids;
    return found_;
}

std::vector<std::size_t> Selection::positions(const Document& doc) const {
    std::vector<std::size_t> out;
    out.reserve(set_.size());
    for (const std::optional<std::size_t>& at : found_at(doc))
        if (at)
            out.push_back(*at);
    return out;
}

} // namespace mf::document
