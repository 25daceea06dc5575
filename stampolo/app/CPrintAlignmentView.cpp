/*
 * Edits one printer's stored alignment. ShowPrinter loads a device's correction into a letter list
 * and a number box, and Save converts them back through PrintAlignment into the shared settings.
 * deviceName_ links the two calls, so ShowPrinter must run before Save. Close only emits closed.
 */
#include "CPrintAlignmentView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "StampoloMessages.h"
#include "StampoloSettings.h"

CPrintAlignmentView::CPrintAlignmentView(StampoloSettings& settings, MessageSink& messages, QWidget* parent)
    : QWidget(parent), settings_(settings), messages_(messages) {
    setObjectName(QStringLiteral("printAlignmentView"));
    setWindowTitle(StampoloMessages::Text(kMessageAlignmentTitle));
    auto* title = new QLabel(StampoloMessages::Text(kMessageAlignmentTitle), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    printerLabel_ = new QLabel(this);
    printerLabel_->setObjectName(QStringLiteral("alignmentPrinter"));
    auto* explanation = new QLabel(
        tr("If printed pictures are not in the middle of the sheet, move them here. Each letter moves the picture "
           "1/16 inch across (\"A\" furthest left, \"K\" unmoved, \"U\" furthest right); each number moves it "
           "1/16 inch up or down (10 unmoved, higher is further up). The setting is kept for this printer."),
        this);
    explanation->setWordWrap(true);
    xLetter_ = new QComboBox(this);
    xLetter_->setObjectName(QStringLiteral("alignmentX"));
    // One entry for each X offset from -kLimit to kLimit, in order, so the list holds 2 * kLimit +
    // 1 letters and the first entry is offset -kLimit.
    for (int x = -PrintAlignment::kLimit; x <= PrintAlignment::kLimit; ++x)
        xLetter_->addItem(PrintAlignment{x, 0}.XLetter());
    yNumber_ = new QSpinBox(this);
    yNumber_->setObjectName(QStringLiteral("alignmentY"));
    // The Y box spans the same 2 * kLimit + 1 steps as the letter list.
    yNumber_->setRange(0, 2 * PrintAlignment::kLimit);
    // Both editors are capped at the width of six wide letters, so the form stays narrow.
    xLetter_->setMaximumWidth(xLetter_->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")));
    yNumber_->setMaximumWidth(xLetter_->maximumWidth());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("saveAlignment"));
    // The connection drops Save's return value; a failure shows its message inside Save.
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintAlignmentView::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintAlignmentView::closed);

    auto* form = new QFormLayout;
    form->addRow(tr("Printer:"), printerLabel_);
    form->addRow(tr("Across (X):"), xLetter_);
    form->addRow(tr("Up (Y):"), yNumber_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
}

void CPrintAlignmentView::ShowPrinter(const QString& deviceName) {
    deviceName_ = deviceName;
    printerLabel_->setText(deviceName);
    const PrintAlignment alignment = settings_.Alignment(deviceName);
    // The combo index is the stored X shifted by kStoredOffset, and Y is shown on the number scale
    // that YNumber gives.
    xLetter_->setCurrentIndex(alignment.x + PrintAlignment::kStoredOffset);
    yNumber_->setValue(alignment.YNumber());
}

bool CPrintAlignmentView::Save() {
    // Only the first character of the chosen entry goes to XFromLetter, the character XLetter
    // produced when the list was filled.
    const PrintAlignment alignment{PrintAlignment::XFromLetter(xLetter_->currentText().at(0)),
                                   PrintAlignment::YFromNumber(yNumber_->value())};
    if (settings_.SaveAlignment(deviceName_, alignment))
        return true;
    messages_.ShowMessage(StampoloMessages::Text(kMessageAlignmentNotSaved));
    return false;
}
