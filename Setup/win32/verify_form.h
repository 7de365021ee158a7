// The verification window: a small tool window that counts the entries as
// start-up checks them. Created on the main thread, which checks the entries
// and handles the window's messages between them (PumpMessages), so the
// window keeps answering; every change is painted at once. It cannot be
// closed.
#pragma once

#include <windows.h>

#include "setup_startup.h"

class TVerifyForm : public TVerifyView {
 public:
  TVerifyForm();
  ~TVerifyForm() override;
  TVerifyForm(const TVerifyForm&) = delete;
  TVerifyForm& operator=(const TVerifyForm&) = delete;

  void SetStatus(const std::u16string& text) override;
  void SetBar(int32_t position, int32_t maximum) override;
  void PumpMessages() override;

  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;
};
