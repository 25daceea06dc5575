// Draws every picture and animation frame of QV2002 and lists them in a Qt
// resource file. Run by the build: qvgui_art <output folder>.
#include "Animations.h"
#include "ArtWriter.h"
#include "Backgrounds.h"
#include "Buttons.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvgui_art OUTPUT_FOLDER\n");
        return 2;
    }
    // Drawing needs fonts but no screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    ArtWriter writer(QString::fromLocal8Bit(argv[1]));
    DrawBackgrounds(writer);
    DrawBarPieces(writer);
    DrawIcon(writer);
    DrawButtons(writer);
    DrawAnimations(writer);
    writer.WriteResourceFile(QStringLiteral("qvgui_pictures"));
    if (writer.Failed()) {
        std::fprintf(stderr, "qvgui_art: a picture could not be written\n");
        return 1;
    }
    return 0;
}
