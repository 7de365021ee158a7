/*
 * Maps button sets to the answer an unattended run takes, and maps buttons, answers and icons to
 * the words a log line shows; all four are pure lookups over switches without a default.
 */
#include "message_defaults.h"

MessageAnswer SuppressedAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::OkCancel: return MessageAnswer::Ok;
    case MessageButtons::RetryCancel: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
  }
  // Reached only for a value outside the listed button sets, which then gets Cancel.
  return MessageAnswer::Cancel;
}

const char* ButtonsName(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return "OK";
    case MessageButtons::OkCancel: return "OK/Cancel";
    case MessageButtons::RetryCancel: return "Retry/Cancel";
    case MessageButtons::YesNo: return "Yes/No";
  }
  // A value outside the enumerators shows as "?" rather than an empty name, here and in the two
  // lookups below.
  return "?";
}

const char* AnswerName(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Retry: return "Retry";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
  }
  return "?";
}

const char* IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None: return "none";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Error: return "error";
    case MessageIcon::Information: return "information";
    case MessageIcon::Question: return "question";
  }
  return "?";
}
