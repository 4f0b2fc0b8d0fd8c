// Helpers of the validator's tests: reaching a mesh's validator, turning
// records and texts into strings, and keeping the process-wide settings as
// they were.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"
#include "mesh_validator.h"

namespace vorn_test {

inline MeshDiagnostics::IMeshValidator* ValidatorOf(Mesh& mesh) {
  return MeshDiagnostics::IMeshValidator::FromInterface(mesh.GetInterface(MESH_VALIDATOR_INTERFACE_ID));
}

// A record of any code and channel, as other code makes them.
inline MeshDiagnostics::ErrorData Record(int code, int channel, int a = 0, int b = 0, int c = -1) {
  using MeshDiagnostics::ErrorData;
  return ErrorData(static_cast<ErrorData::ErrorCodeEnum>(code), static_cast<ErrorData::ErrorChannel>(channel), a, b,
                   c);
}

inline std::string Describe(const MeshDiagnostics::ErrorData& e) {
  WStr text;
  e.GetErrorDescr(text);
  return text.ToUTF8();
}

inline std::string RecordText(const MeshDiagnostics::ErrorData& e) {
  return "{" + std::to_string(e.code) + ", " + std::to_string(e.channel) + ", " + std::to_string(e.a) + ", " +
         std::to_string(e.b) + ", " + std::to_string(e.c) + (e.repaired ? ", repaired}" : "}");
}

inline std::string ListText(const Tab<MeshDiagnostics::ErrorData>& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += RecordText(list[i]) + " ";
  return out;
}

inline std::vector<std::string> FixLines(MeshDiagnostics::IMeshValidatorBase& v) {
  VornSDK::Array<WStr> lines;
  v.GetFixDescriptions(lines);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.length(); ++i) out.push_back(lines[i].ToUTF8());
  return out;
}

// Puts every process-wide setting back as it was when the guard was made.
class ValidatorSettingsGuard {
 public:
  using B = MeshDiagnostics::IMeshValidatorBase;
  ValidatorSettingsGuard()
      : validate_(B::GetValidateMesh()),
        dialog_(B::GetShowDialog()),
        repair_(B::GetRepairMesh()),
        autoPass_(B::GetEnableAutoRepairPass()),
        send_(B::GetSendTovu()),
        suppress_(B::GetUISuppressTovuFlag()),
        save_(B::GetNeedSaveFlag()),
        session_(B::GetRepairAllForSession()),
        merge_(B::IsInObjectXRefMerge()) {}
  ~ValidatorSettingsGuard() {
    B::SetValidateMesh(validate_);
    B::SetShowDialog(dialog_);
    B::SetRepairMesh(repair_);
    B::SetEnableAutoRepairPass(autoPass_);
    B::SetSendTovu(send_);
    B::SetUISuppressTovuFlag(suppress_);
    B::SetNeedSaveFlag(save_);
    B::SetRepairAllForSession(session_);
    if (merge_) {
      B::PreObjectXRefMerge(nullptr, nullptr);
    } else {
      B::PostObjectXRefMerge(nullptr, nullptr);
    }
  }
  ValidatorSettingsGuard(const ValidatorSettingsGuard&) = delete;
  ValidatorSettingsGuard& operator=(const ValidatorSettingsGuard&) = delete;

 private:
  bool validate_, dialog_, repair_, autoPass_, send_, suppress_, save_, session_, merge_;
};

// Validation, repair and the automatic pass switched on while it lives; the
// settings as they were afterwards.
class RepairSwitchedOn {
 public:
  RepairSwitchedOn() {
    MeshDiagnostics::IMeshValidatorBase::SetValidateMesh(true);
    MeshDiagnostics::IMeshValidatorBase::SetRepairMesh(true);
    MeshDiagnostics::IMeshValidatorBase::SetEnableAutoRepairPass(true);
  }

 private:
  ValidatorSettingsGuard keep_;
};

}  // namespace vorn_test
