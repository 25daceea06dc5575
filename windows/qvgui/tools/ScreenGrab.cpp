// Takes a picture of the X display after a pause, for the screenshots in the
// README: qvgui_screengrab OUTPUT.png DELAY_MS. Run beside QV2002 under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvgui_screengrab OUTPUT.png DELAY_MS\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);
    int result = 1;
    QTimer::singleShot(std::atoi(argv[2]), [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && screen->grabWindow(0).save(output, "PNG"))
            result = 0;
        QCoreApplication::quit();
    });
    application.exec();
    return result;
}
