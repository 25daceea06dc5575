#pragma once

#include <QStringList>

#include "StampoloMessages.h"

// Collects the messages a test's window would show.
class RecordingMessageSink : public MessageSink {
public:
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList messages;
};
