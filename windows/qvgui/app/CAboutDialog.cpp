/*
 * Builds the about box: an icon from Pictures beside the product text and the build's version
 * string, above a single OK button that accepts the dialog.
 */
#include "CAboutDialog.h"

#include "Pictures.h"

#include "utils/files/SystemInfo.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About Quorva"));
    auto* icon = new QLabel(this);
    icon->setPixmap(Pictures::Numbered(128));
    auto* text = new QLabel(
        QStringLiteral("Quorva Version 2002\nBuild %1").arg(QString::fromStdString(GetFileVersionString(nullptr))),
        this);
    text->setObjectName(QStringLiteral("productText"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // A stretch factor of 1 gives the text all the spare width.
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Taken after the layout exists, so the size hint includes every widget.
    setFixedSize(sizeHint());
}
