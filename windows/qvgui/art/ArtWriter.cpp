/*
 * Saves each drawn image as a PNG at a path inside one output folder, records the relative path of
 * every image that saved, and can then write a Qt resource file listing them. A failed save or
 * write sets a failure flag that is never cleared, so the caller can check once at the end.
 */
#include "ArtWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

ArtWriter::ArtWriter(const QString& outputFolder) : m_folder(outputFolder) {}

bool ArtWriter::SavePicture(const QString& name, const QImage& image) {
    return Save(QStringLiteral("pictures/%1.png").arg(name), image);
}

bool ArtWriter::SaveFrame(int animationSet, int frame, const QImage& image) {
    // The frame number is zero-padded to two digits, so set 3, frame 7 becomes
    // animations/3/07.png.
    return Save(QStringLiteral("animations/%1/%2.png").arg(animationSet).arg(frame, 2, 10, QLatin1Char('0')), image);
}

bool ArtWriter::SaveDesktopIcon(const QString& context, const QString& name, const QImage& image) {
    // The size folder uses the image width twice, so a 48-pixel icon goes under
    // hicolor/48x48/<context>/.
    return Save(QStringLiteral("hicolor/%1x%1/%2/%3.png").arg(image.width()).arg(context, name), image);
}

bool ArtWriter::Save(const QString& relativePath, const QImage& image) {
    const QString path = QDir(m_folder).filePath(relativePath);
    // Creates any missing folders before saving.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        m_failed = true;
        return false;
    }
    // Only paths that saved are recorded, so the resource file lists no picture that failed.
    m_files.append(relativePath);
    return true;
}

bool ArtWriter::WriteResourceFile(const QString& resourceName) {
    QFile file(QDir(m_folder).filePath(resourceName + QStringLiteral(".qrc")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_failed = true;
        return false;
    }
    QTextStream out(&file);
    out << "<RCC>\n  <qresource prefix=\"/qvgui\">\n";
    for (const QString& path : m_files)
        out << "    <file>" << path << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    return true;
}
