#pragma once
// ICU's shared objects that the program uses, each taken from ICU once. ICU
// makes them on first use behind its own once-only guard, which a thread
// checker cannot see into (the system's ICU is built without one); taking
// them in a function-local static puts the standard library's guard around
// that first use. Threads that start together (the early read of the data
// beside the window's thread, the parts of a large index) then never meet
// an ICU object that another one of them is still making.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/utypes.h>

namespace mf::text {

// The NFKC normalizer; null where ICU has no data for it.
inline const icu::Normalizer2* nfkc() {
    static const icu::Normalizer2* const made = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return made;
}

// The root locale, for case mapping that no language changes.
inline const icu::Locale& root_locale() {
    static const icu::Locale& made = icu::Locale::getRoot();
    return made;
}

} // namespace mf::text
