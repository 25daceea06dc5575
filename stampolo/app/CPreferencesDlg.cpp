/*
 * Holds two check boxes seeded from the values the caller passes in. The caller runs the dialog
 * and reads the boxes back through BottomUpDib and LargeTiles. Ok and Cancel map to accept and
 * reject, so nothing is stored here.
 */
#include "CPreferencesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CPreferencesDlg::CPreferencesDlg(bool bottomUpDib, bool largeTiles, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(tr("Preferences"));
    bottomUpDib_ = new QCheckBox(tr("Store pictures bottom-up"), this);
    bottomUpDib_->setObjectName(QStringLiteral("bottomUpDib"));
    bottomUpDib_->setChecked(bottomUpDib);
    largeTiles_ = new QCheckBox(tr("Print in large tiles"), this);
    largeTiles_->setObjectName(QStringLiteral("largeTiles"));
    largeTiles_->setChecked(largeTiles);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bottomUpDib_);
    layout->addWidget(largeTiles_);
    layout->addWidget(buttons);
}

// Reads the box directly, so it gives the ticked state even after Cancel.
bool CPreferencesDlg::BottomUpDib() const {
    return bottomUpDib_->isChecked();
}
bool CPreferencesDlg::LargeTiles() const {
    return largeTiles_->isChecked();
}
