/*
 * An open dialog that decodes the highlighted document and shows its first picture beside the file
 * list. Each selection change calls UpdatePreview, which opens a throwaway CStampoloDoc. The path
 * is remembered, so ticking Preview again redraws the last selection without a new selection
 * event.
 */
#include "CSpfFileOpenDlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CStampoloDoc.h"
#include "DibImage.h"
#include "DocumentType.h"
#include "StampoloMessages.h"
#include "StampoloStatus.h"

CSpfFileOpenDlg::CSpfFileOpenDlg(QWidget* parent, const QString& folder)
    : QFileDialog(parent, tr("Open"), folder, QString::fromLatin1(DocumentType::kFilterName)) {
    setObjectName(QStringLiteral("spfFileOpenDialog"));
    // Qt's own dialog, so that the preview can sit inside it.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);

    previewEnabled_ = new QCheckBox(tr("Preview"), this);
    previewEnabled_->setObjectName(QStringLiteral("previewEnabled"));
    previewEnabled_->setChecked(true);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    // A fixed 4:3 area: 220 x 165 pixels.
    preview_->setFixedSize(kPreviewSize, kPreviewSize * 3 / 4);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setWordWrap(true);
    preview_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout;
    column->addWidget(preview_);
    column->addWidget(previewEnabled_);
    column->addStretch();
    // The preview column goes to the right of the existing columns and spans every row. If Qt's
    // layout is not a grid, no preview is added.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()); grid != nullptr)
        grid->addLayout(column, 0, grid->columnCount(), grid->rowCount(), 1);

    connect(this, &QFileDialog::currentChanged, this, &CSpfFileOpenDlg::UpdatePreview);
    connect(previewEnabled_, &QCheckBox::toggled, this, [this](bool enabled) {
        preview_->setVisible(enabled);
        if (enabled)
            UpdatePreview(previewedPath_);
    });
}

void CSpfFileOpenDlg::UpdatePreview(const QString& path) {
    // Stored before any early return, so ticking Preview back on previews this file even if it is
    // skipped now.
    previewedPath_ = path;
    preview_->clear();
    if (!previewEnabled_->isChecked() || !path.endsWith(QLatin1String(DocumentType::kExtension), Qt::CaseInsensitive) ||
        !QFileInfo(path).isFile())
        return;
    CStampoloDoc document;
    // The preview always decodes top-down, whatever row order the caller uses elsewhere.
    if (document.OnOpenDocument(path, RowOrder::TopDown) != kStatusSuccess) {
        preview_->setText(StampoloMessages::OpenFailed(QFileInfo(path).fileName(), document.OpenError()));
        return;
    }
    // A document that opens but has no first picture leaves the area cleared.
    if (const DibSection* picture = document.Picture(0); picture != nullptr)
        preview_->setPixmap(QPixmap::fromImage(
            DibImage::Picture(*picture).scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
