/*
 * Keeps one process-wide message handler behind g_lock; without one, messages go to standard
 * error.
 */
#include "ui_hooks.h"

#include <cstdio>
#include <utility>

#include "threading.h"

namespace {
TMutex g_lock;
MessageHandler g_handler;
}  // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
  TLock guard(g_lock);
  std::swap(g_handler, handler);
  return handler;
}

MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons) {
  MessageHandler handler;
  {
    TLock guard(g_lock);
    // The handler is copied under the lock and called outside it, so a handler may itself set a
    // handler or show a message.
    handler = g_handler;
  }
  if (handler) return handler(text, caption, buttons);
  std::fputs(("[" + caption + "] " + text + "\n").c_str(), stderr);
  switch (buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::YesNo: return MessageAnswer::No;
    default: return MessageAnswer::Cancel;
  }
}
