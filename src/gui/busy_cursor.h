#pragma once
#include <QApplication>

namespace mf::gui {

// The wait cursor for exactly as long as a load, save or copy may block on
// file retries.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace mf::gui
