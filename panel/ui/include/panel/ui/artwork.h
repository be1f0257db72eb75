#pragma once
// The panel's pictures, drawn at run time: the application icon, the two panel toggles' icons and the
// About box's picture.
#include <QIcon>
#include <QPixmap>

namespace meridan::panel::ui {

QIcon applicationIcon();
// A toggle's icon: `pressed` shown while the toggle is down, `released` while it is up. Icon numbers are
// those of the main window's ids (186 to 189).
QIcon toggleIcon(int pressedIcon, int releasedIcon);
QPixmap aboutPicture();

}  // namespace meridan::panel::ui
