/*
 * Produces the test inputs and the harness for the wizard model. LanguageFile and Lines build
 * UTF-16 language tables and CR LF text. TRecordingView counts and stores what the model asks of
 * the window. WizardFixture gathers named entries, writes them once into an in-memory package,
 * loads the "LANGUAGE-" entries from it and then builds the model and its runs. Build must follow
 * every AddEntry: once Process.Package is set, WritePackage returns early, so later entries never
 * reach the package.
 */
#include "wizard_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "file_stream.h"
#include "package_file.h"
#include "text_encoding.h"

std::string LanguageFile(const std::u16string& name, const std::u16string& ids,
                         const std::vector<std::u16string>& lines) {
  std::u16string text = name + u"\r\n" + ids + u"\r\n";
  for (const auto& line : lines) text += line + u"\r\n";
  // Writes the UTF-16 little-endian byte order mark, then each unit low byte first; u'A' (0x0041)
  // becomes 0x41, 0x00.
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string EnglishFile() {
  return LanguageFile(u"English", u"0409;",
                      {u"7 Required: <%SPACEREQ%><BR>Available: <%SPACEAVA%>", u"12 < Back", u"13 Next >",
                       u"14 Cancel", u"15 Install", u"16 Finish", u"19 <%TNPNAME%> <%FNUM%> of <%FTOTAL%>",
                       u"24 value", u"25 folder", u"26 Uninstall", u"27 Quit?", u"28 Quit Setup", u"40 Hello"});
}

std::string GermanFile() {
  return LanguageFile(u"Deutsch", u"0407;",
                      {u"7 Benötigt: <%SPACEREQ%>", u"12 < Zurück", u"13 Weiter >", u"14 Abbrechen",
                       u"15 Installieren", u"16 Fertig", u"19 <%TNPNAME%> <%FNUM%> von <%FTOTAL%>", u"27 Beenden?",
                       u"28 Setup beenden", u"40 Hallo"});
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

void TRecordingView::PumpMessages() {
  if (OnPump) OnPump();
  // Pumps counts every call, but the test fails only when the run flag is still set after more
  // than MaxPumps calls; clearing the flag lets the run end instead of hanging.
  if (++Pumps > MaxPumps && RunFlag && *RunFlag) {
    ADD_FAILURE() << "the run never ended";
    *RunFlag = false;
  }
}

void TRecordingView::ControlChanged(TPageControl& control, bool now) {
  // Only the two controls that Build assigns are recorded; before Build both are null, so nothing
  // matches. Gauge positions are kept only for immediate repaints.
  if (&control == StatusLabel) StatusCaptions.push_back(control.Caption);
  if (&control == Gauge && now) GaugePositions.push_back(control.Gauge.Progress());
}

WizardFixture::WizardFixture() {
  View.RunFlag = &Process.RunRequested;
  Process.TempFolder = System.TempFolder();
  Process.ProgramFilesDir = "C:\\Program Files\\";
  Process.SetupInfoFile.Info.SetupName = "Tarn Demo 1.0";
  Process.SetupInfoFile.Info.SetupShortName = "Tarn Demo";
  Process.SetupInfoFile.Info.InstallDir = "$PROGRAMFILES\\Tarn Demo";
  Process.SetupInfoFile.Info.UninstallPrefix = "TarnDemo_";
  // 100 << 30 bytes are 100 GiB, which the tests read as "100.00 GB"; 1000 required fits, so the
  // patch page's check passes by default.
  Process.FreeBytes = 100ll << 30;
  Process.RequiredBytes = 1000;
}

void WizardFixture::AddEntry(const std::string& name, const std::string& bytes, uint16_t group) {
  // Duplicates are kept, and the package gets them in insertion order.
  entries_.push_back({name, {bytes, group}});
}

void WizardFixture::WritePackage() {
  if (Process.Package) return;
  auto pak = std::make_unique<TPak>(std::make_unique<TMemoryStream>(), false);
  for (const auto& [name, content] : entries_) {
    // The group travels as the entry's third field, and the bytes are written into the slot
    // AddEntry returned.
    const int index = pak->AddEntry(name, "", content.second);
    pak->WriteEntryFromBuffer(index, content.first.data(), content.first.size());
  }
  // The directory is written only after every entry's data.
  pak->WriteDirectory();
  Process.Package = std::move(pak);
}

void WizardFixture::LoadLanguages() {
  WritePackage();
  // An rfind at position 0 is a prefix test; languages are added in entry order, so the first such
  // entry becomes language 0.
  for (const auto& [name, content] : entries_)
    if (name.rfind("LANGUAGE-", 0) == 0)
      Process.Languages.AddLanguage(content.first.data(), content.first.size());
  Process.Languages.Current = 0;
}

TWizardModel& WizardFixture::Build() {
  LoadLanguages();
  // Order matters: the model needs the package and languages, the runs need the model, and the
  // view's controls exist only after SetPagesUp; they stay null if no page names them.
  Model = std::make_unique<TWizardModel>(Process, &View);
  Runs = std::make_unique<TWizardRuns>(*Model);
  Model->SetRuns(Runs.get());
  Model->SetPagesUp();
  View.StatusLabel = Model->PatchingStatusLabel;
  View.Gauge = Model->PatchingProgressBar;
  return *Model;
}

void WizardFixture::AddDemo(const std::string& pageSet) {
  const std::string demo = std::string(TARN_SOURCE_DIR) + "/examples/demo/";
  // Each file in the page-set folder becomes an entry under its bare file name, in the directory
  // iterator's unspecified order.
  for (const auto& file : std::filesystem::directory_iterator(demo + "layout/" + pageSet)) {
    std::string bytes;
    ReadWholeFile(file.path().string(), bytes);
    AddEntry(file.path().filename().string(), bytes);
  }
  // English is added first, so it becomes the current language after LoadLanguages.
  for (const char* language : {"English", "Deutsch"}) {
    std::string bytes;
    ReadWholeFile(demo + "languages/" + language + ".wri", bytes);
    AddEntry(std::string("LANGUAGE-") + language, bytes);
  }
  std::string changes;
  ReadWholeFile(demo + "changes.rtf", changes);
  AddEntry("changes.rtf", changes);
  Process.SetupInfoFile.Info.Changelog = "changes.rtf";
}
