#pragma once
// The program's icon from its .ico file, read image by image: the sizes a
// window asks for (up to 64 pixels) are decoded in another thread as soon as
// the icon is made, a bigger one only when it is first asked for.
#include <QIcon>
#include <QString>

namespace mf::gui {

// The icon of an .ico file whose images are PNG (as the program's is); any
// other file, or one that cannot be read, as QIcon reads it.
QIcon app_icon(const QString& file);

} // namespace mf::gui
