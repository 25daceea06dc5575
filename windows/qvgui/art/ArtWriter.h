#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Saves the drawn pictures under an output folder and lists them in a Qt
// resource file, so the program carries them in its resource.
class ArtWriter {
public:
    explicit ArtWriter(const QString& outputFolder);

    // "pictures/<name>.png"
    bool SavePicture(const QString& name, const QImage& image);
    // "animations/<set>/<frame, two digits>.png"
    bool SaveFrame(int animationSet, int frame, const QImage& image);
    // "hicolor/<size>x<size>/<context>/<name>.png", the icon theme layout of
    // the desktops (context "apps" or "mimetypes").
    bool SaveDesktopIcon(const QString& context, const QString& name, const QImage& image);
    // Writes "<resource>.qrc" listing every saved file under the prefix /qvgui.
    bool WriteResourceFile(const QString& resourceName);
    bool Failed() const { return m_failed; }

private:
    bool Save(const QString& relativePath, const QImage& image);

    QString m_folder;
    QStringList m_files;
    bool m_failed = false;
};
