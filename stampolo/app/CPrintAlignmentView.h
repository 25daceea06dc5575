#pragma once

#include <QWidget>

class MessageSink;
class QComboBox;
class QLabel;
class QSpinBox;
class StampoloSettings;

// The alignment page: the current printer's correction, X as a letter from
// "A" to "U" and Y as a number from 0 to 20, saved for that printer.
class CPrintAlignmentView : public QWidget {
    Q_OBJECT

public:
    CPrintAlignmentView(StampoloSettings& settings, MessageSink& messages, QWidget* parent = nullptr);

    // Shows the stored correction of a printer.
    void ShowPrinter(const QString& deviceName);
    // Stores the correction shown; message 135 when it cannot be written.
    bool Save();

signals:
    void closed();

private:
    StampoloSettings& settings_;
    MessageSink& messages_;
    QString deviceName_;
    QLabel* printerLabel_;
    QComboBox* xLetter_;
    QSpinBox* yNumber_;
};
