/*
 * Loads the program's pictures from its Qt resource by path. Each load goes through QPixmapCache,
 * and the first load registers the resource.
 */
#include "Pictures.h"

#include <QFile>
#include <QPixmapCache>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this global function.
static void initializeResource() {
    Q_INIT_RESOURCE(qvgui_pictures);
}

namespace Pictures {
namespace {

QPixmap load(const QString& path) {
    Initialize();
    QPixmap picture;
    if (!QPixmapCache::find(path, &picture)) {
        picture.load(path);
        QPixmapCache::insert(path, picture);
    }
    return picture;
}

} // namespace

void Initialize() {
    // A function-local static runs its initializer once, even when called from several threads.
    static const bool initialized = [] {
        initializeResource();
        return true;
    }();
    (void)initialized;
}

QPixmap Numbered(int number) {
    return load(QStringLiteral(":/qvgui/pictures/%1.png").arg(number));
}

QPixmap Named(const QString& name) {
    return load(QStringLiteral(":/qvgui/pictures/%1.png").arg(name));
}

QPixmap Frame(int animationSet, int frame) {
    // The frame is padded to two digits: frame 3 of set 5 is ":/qvgui/animations/5/03.png".
    return load(QStringLiteral(":/qvgui/animations/%1/%2.png").arg(animationSet).arg(frame, 2, 10, QLatin1Char('0')));
}

int FrameCount(int animationSet) {
    Initialize();
    int count = 0;
    // Frames are counted from 00 until the first missing file, so files 00 to 11 give 12, and a
    // gap ends the count.
    while (QFile::exists(
        QStringLiteral(":/qvgui/animations/%1/%2.png").arg(animationSet).arg(count, 2, 10, QLatin1Char('0'))))
        ++count;
    return count;
}

} // namespace Pictures
