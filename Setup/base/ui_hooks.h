// How portable code reaches the user. The core only states what must be said;
// the Windows layer installs message boxes, tools and tests install their own
// handlers (print, record, answer automatically).
#pragma once

#include <functional>
#include <string>

enum class MessageButtons { Ok, RetryCancel, YesNo, OkCancel };
enum class MessageAnswer { Ok, Retry, Cancel, Yes, No };
enum class MessageIcon { None, Warning, Error, Information, Question };

// text and caption are UTF-8.
using MessageHandler = std::function<MessageAnswer(const std::string& text, const std::string& caption,
                                                   MessageButtons buttons)>;

// Installs the handler and returns the previous one. Without a handler,
// messages go to standard error and every question is answered with its
// negative choice (Cancel, No).
MessageHandler SetMessageHandler(MessageHandler handler);
MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                          MessageButtons buttons = MessageButtons::Ok);
