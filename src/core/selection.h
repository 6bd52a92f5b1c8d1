#pragma once
// The people chosen for the output, as profile ids in the order of choosing.
// Owned by the window and handed to the panels that show or change it; every
// change is told once by `changed`, however many ids it touched.
#include "base/json.h"
#include "core/selection_set.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mf::document {

class Document;

class Selection : public QObject {
    Q_OBJECT
public:
    explicit Selection(QObject* parent = nullptr);

    const QStringList& ids() const { return set_.ids(); }
    // The ids as the Document's helpers take them.
    std::vector<std::string> id_texts() const;
    bool contains(const QString& id) const { return set_.contains(id); }
    std::size_t size() const { return set_.size(); }
    bool empty() const { return set_.empty(); }

    // Each tells `changed` when it changed anything, and returns whether (or
    // how many ids) it did.
    bool set_selected(const QString& id, bool on);
    void toggle(const QString& id) { set_selected(id, !contains(id)); }
    // Appends the people of `profiles` not selected yet.
    int add_profiles(const Json& profiles);
    // The same for the Document's people at `positions`.
    int add_positions(const Document& doc, const std::vector<std::size_t>& positions);
    // Moves the id at `from` to `to` (clamped to the list).
    bool move(int from, int to);
    bool set_ids(const QStringList& ids);
    bool clear() { return set_ids({}); }
    // Keeps only the ids whose person the Document still has.
    bool drop_missing(const Document& doc);
    // From now on, ids whose person leaves `doc` leave the selection within
    // the same change, before those connected to `doc` after this call hear
    // of it; quietly, since whoever shows the selection follows the
    // Document's change too and would otherwise show it twice. Called before
    // the panels are made.
    void follow(const Document& doc);

    // Where the selected people are in the Document, in selection order; an
    // id without a profile is left out. After a change of the selection only
    // the ids that changed are looked up again.
    std::vector<std::size_t> positions(const Document& doc) const;
    // The position of each selected id, in selection order: nothing for an
    // id without a profile. Valid until the next change of either.
    const std::vector<std::optional<std::size_t>>& found_at(const Document& doc) const;

signals:
    void changed();

private:
    SelectionSet<QString, QStringList> set_;
    // The position of each selected id (nothing for an id without a profile),
    // kept with the ids and the Document's version they were looked up for.
    mutable QStringList found_for_;
    mutable std::vector<std::optional<std::size_t>> found_;
    mutable std::optional<std::uint64_t> found_version_;
    mutable const Document* found_in_ = nullptr;
};

} // namespace mf::document
