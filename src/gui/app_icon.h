#pragma once
// The program's icon from its .ico file, read image by image: only the sizes
// a window asks for are decoded, and only when it first asks.
#include <QIcon>
#include <QString>

namespace mf::gui {

// The icon of an .ico file whose images are PNG (as the program's is); any
// other file, or one that cannot be read, as QIcon reads it.
QIcon app_icon(const QString& file);

} // namespace mf::gui
