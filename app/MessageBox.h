#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quillset {

enum class MessageKind { Information, Error, About };

// Every modal message of the program goes through here, so that a test can take the message
// instead of a dialog that would wait for a click.
void ShowMessage(QWidget* parent, const QString& text, MessageKind kind = MessageKind::Information);

// Replaces the dialog; an empty function brings it back. Returns the previous interceptor.
using MessageInterceptor = std::function<void(const QString& text, MessageKind kind)>;
MessageInterceptor SetMessageInterceptor(MessageInterceptor interceptor);

} // namespace quillset
