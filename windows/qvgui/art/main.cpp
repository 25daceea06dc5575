// Draws every picture and animation frame of QV2002 and lists them in a Qt
// resource file. Run by the build: qvgui_art <output folder>; with
// --desktop-icons it draws the desktop icons of the program and its files
// into the folder instead.
#include "Animations.h"
#include "ArtWriter.h"
#include "Backgrounds.h"
#include "Buttons.h"
#include "DesktopIcons.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool desktopIcons = argc == 3 && std::strcmp(argv[1], "--desktop-icons") == 0;
    if (argc != 2 && !desktopIcons) {
        std::fprintf(stderr, "usage: qvgui_art [--desktop-icons] OUTPUT_FOLDER\n");
        return 2;
    }
    // Drawing needs fonts but no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    ArtWriter writer(QString::fromLocal8Bit(argv[argc - 1]));
    if (desktopIcons) {
        DrawDesktopIcons(writer);
    } else {
        DrawBackgrounds(writer);
        DrawBarPieces(writer);
        DrawIcon(writer);
        DrawButtons(writer);
        DrawAnimations(writer);
        writer.WriteResourceFile(QStringLiteral("qvgui_pictures"));
    }
    if (writer.Failed()) {
        std::fprintf(stderr, "qvgui_art: a picture could not be written\n");
        return 1;
    }
    return 0;
}
