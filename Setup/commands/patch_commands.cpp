// "tnpupdate", "tnpofficial" and "vfsupdate": the game archive engines driven
// from script lines.
//
// The second parameter of "tnpupdate" and "tnpofficial" is stored enciphered
// in the script and deciphered into a local for each run, never back into the
// loaded script: a line that runs again (through "goto") must still find its
// enciphered text. The plain text goes to the engine alone, never to a log.

#include "build_settings.h"
#include "digit_key_cipher.h"
#include "pak_update.h"
#include "path_variables.h"
#include "run_steps.h"
#include "script_lines.h"
#include "setup_patch_host.h"
#include "setup_process.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "vfs_update.h"

namespace {
// The group number the compiler appended as the line's last parameter.
uint16_t LineGroup(const TCompLine& line, int32_t index, const char* keyword, size_t minimumParams) {
  int32_t group = line.Params.size() >= minimumParams ? IntOrMinusOne(line.Params.back()) : -1;
  if (group < 0 || group > 0xFFFF)
    Raise(ETarnError(std::string("the compiled script is damaged: \"") + keyword + "\" line " +
                     std::to_string(index) + " carries no group number"));
  return static_cast<uint16_t>(group);
}

// The deciphered second parameter, Windows-1252 text as the pak holds it; the
// run log is told to mask it wherever it would appear.
std::string Secret(TSetupProcess& process, const TCompLine& line) {
  std::string enciphered;
  Utf8ToCodePage(line.Param(2), enciphered);
  std::string secret = DigitKeyDecode(BuildSettings::UpdateParamKey, enciphered);
  if (!secret.empty()) process.System.LogSecret(CodePageToUtf8(secret));
  return secret;
}
}  // namespace

void TRunSteps::EnsureArchiveEngines() {
  if (patchHost_) return;
  patchHost_ = std::make_unique<TSetupPatchHost>(process_, ArchiveFilePath);
  pakSystem_ = std::make_unique<TPakSystem>(*patchHost_);
  vfsUpdate_ = std::make_unique<TVFSUpdate>(*patchHost_);
}

void TRunSteps::RunTNPUpdate(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  uint16_t group = LineGroup(line, index, "tnpupdate", 4);
  const std::string password = Secret(process_, line);
  const std::string pak = line.Param(3);
  process_.System.LogLine("Pak update: " + pak + " from group " + std::to_string(group));
  EnsureArchiveEngines();
  pakSystem_->UpdateFromGroup(group, pak, password);
}

void TRunSteps::RunTNPOfficial(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  const std::string accessWord = Secret(process_, line);
  const std::string pak = line.Param(1);
  process_.System.LogLine("Pak official flag: " + pak + " set from \"" + line.Param(3) + "\"");
  EnsureArchiveEngines();
  pakSystem_->SetOfficial(pak, accessWord, line.Param(3));
}

void TRunSteps::RunVFSUpdate(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  uint16_t group = LineGroup(line, index, "vfsupdate", 3);
  const std::string archive = line.Param(2);
  const bool finish = VFSLineFinishes(line.Params);
  process_.System.LogLine("VFS update: " + archive + " from group " + std::to_string(group) +
                          (finish ? ", finished after the line" : ", left open"));
  EnsureArchiveEngines();
  vfsUpdate_->UpdateArchive(group, archive, finish);
}

void TRunSteps::FinishOpenArchives() {
  if (!vfsUpdate_ || !vfsUpdate_->OpenArchive) return;
  process_.System.LogLine("VFS update: finishing " + vfsUpdate_->ArchiveName + ", left open by the last line");
  vfsUpdate_->FinishArchive();
}
