// Saves what the X server shows, cut to the windows on it (the bare root window is black).
//   panel_ui_screenshot_helper OUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QImage screen = app.primaryScreen()->grabWindow(0).toImage();
    if (screen.isNull()) {
        std::fprintf(stderr, "cannot read the screen\n");
        return 1;
    }
    QRect used;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if ((screen.pixel(x, y) & 0xffffff) != 0)
                used |= QRect(x, y, 1, 1);
        }
    }
    if (used.isEmpty() || !screen.copy(used).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "nothing on the screen, or %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
