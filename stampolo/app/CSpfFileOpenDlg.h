#pragma once

#include <QFileDialog>

class QCheckBox;
class QLabel;

// The open dialog for picture documents, with a preview of the selected
// document's first picture. Files that do not end in ".spf" (in any case)
// show no preview; a document that fails the checks shows message 137 in
// the preview area. Clearing the "Preview" box hides the preview.
class CSpfFileOpenDlg : public QFileDialog {
    Q_OBJECT

public:
    static constexpr int kPreviewSize = 220;

    explicit CSpfFileOpenDlg(QWidget* parent = nullptr, const QString& folder = QString());

    // Shows the preview of a file; called whenever the selection changes.
    void UpdatePreview(const QString& path);

private:
    QCheckBox* previewEnabled_;
    QLabel* preview_;
    QString previewedPath_;
};
