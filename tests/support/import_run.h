#pragma once
// An import run as the window makes it: planned against the Document loaded
// from the data folder, and when asked applied to it and saved (a save's
// SaveRefused or SaveFailed passes to the caller).
#include "core/document.h"
#include "core/import_data.h"

namespace mf::test {

enum class Apply { Preview, Save };

template <class Plan> import_data::ImportResult imported(Apply apply, Plan plan) {
    document::Document doc;
    doc.load();
    import_data::ImportResult r = plan(doc.snapshot());
    if (apply == Apply::Save && r.ok()) {
        doc.apply_import(r);
        doc.save();
    }
    return r;
}

} // namespace mf::test
