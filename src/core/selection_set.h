#pragma once
// An ordered list of ids with a set beside it: asking whether an id is in it
// is one look-up, so adding many people one by one stays linear. The order
// is the order of adding; an id is held once.
//
// Works with any text type that std::hash knows (std::string, QString), and
// with any list that keeps its order (std::vector, QStringList).
#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <vector>

namespace mf::document {

template <class Id, class List = std::vector<Id>> class SelectionSet {
public:
    const List& ids() const { return ids_; }
    std::size_t size() const { return static_cast<std::size_t>(ids_.size()); }
    bool empty() const { return ids_.empty(); }
    bool contains(const Id& id) const { return set_.count(id) != 0; }

    // Appends the id unless it is held already; whether it was added.
    bool add(const Id& id) {
        if (!set_.insert(id).second)
            return false;
        ids_.push_back(id);
        return true;
    }
    // Appends the ids not held yet, in their order; how many were added.
    template <class Range> std::size_t add_all(const Range& ids) {
        std::size_t added = 0;
        for (const auto& id : ids)
            added += add(Id(id)) ? 1 : 0;
        return added;
    }
    // Room for `more` ids beyond those held, so that adding many at once
    // does not grow the set step by step.
    void reserve(std::size_t more) {
        set_.reserve(set_.size() + more);
        ids_.reserve(static_cast<decltype(ids_.size())>(size() + more));
    }
    bool remove(const Id& id) {
        if (!set_.erase(id))
            return false;
        ids_.erase(std::find(ids_.begin(), ids_.end(), id));
        return true;
    }
    // Moves the id at `from` to `to` (both within the list).
    void move(std::size_t from, std::size_t to) {
        if (from >= size() || to >= size() || from == to)
            return;
        Id id = std::move(ids_[from]);
        ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(from));
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(to), std::move(id));
    }
    // Keeps only the ids for which `keep` is true, in their order.
    template <class Pred> void keep_if(Pred keep) {
        List kept;
        for (Id& id : ids_)
            if (keep(id))
                kept.push_back(std::move(id));
            else
                set_.erase(id);
        ids_ = std::move(kept);
    }
    void clear() {
        ids_.clear();
        set_.clear();
    }

private:
    List ids_;
    std::unordered_set<Id> set_;
};

} // namespace mf::document
