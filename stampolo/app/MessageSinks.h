#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTextStream>

#include "DocumentType.h"
#include "StampoloMessages.h"

// Messages of the window: a message box over it.
class DialogMessageSink : public MessageSink {
public:
    explicit DialogMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowMessage(const QString& text) override {
        QMessageBox::warning(parent_, QString::fromLatin1(DocumentType::kWindowTitle), text);
    }

private:
    QPointer<QWidget> parent_;
};

// Messages of a printing run from the command line: nobody is there to
// answer a dialog, so they go to standard error.
class StandardErrorMessageSink : public MessageSink {
public:
    void ShowMessage(const QString& text) override {
        QTextStream(stderr) << DocumentType::kWindowTitle << ": " << text << Qt::endl;
        shown_.append(text);
    }
    const QStringList& Shown() const { return shown_; }

private:
    QStringList shown_;
};
