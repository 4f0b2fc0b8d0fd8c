// The validator's process-wide settings: read from the configuration
// section "MeshInspector" of a real INI file through the configuration
// manager, re-read for "Enable" when a session starts, and the merge flag.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "config_manager.h"
#include "mesh_validator.h"
#include "test_files.h"
#include "tests/diagnostics/validator_test_support.h"

namespace {

using B = MeshDiagnostics::IMeshValidatorBase;

// The four flags the file can set, in key order: Enable, ShowDialog,
// Repair, AutoRepairLevel1.
struct Flags {
  bool validate, dialog, repair, autoPass;
  bool operator==(const Flags&) const = default;
};

Flags Current() { return {B::GetValidateMesh(), B::GetShowDialog(), B::GetRepairMesh(), B::GetEnableAutoRepairPass()}; }

void Set(const Flags& f) {
  B::SetValidateMesh(f.validate);
  B::SetShowDialog(f.dialog);
  B::SetRepairMesh(f.repair);
  B::SetEnableAutoRepairPass(f.autoPass);
}

std::string Show(const Flags& f) {
  return std::to_string(f.validate) + std::to_string(f.dialog) + std::to_string(f.repair) + std::to_string(f.autoPass);
}

// Points the configuration manager at a file holding `text` while it lives.
class ConfigFile {
 public:
  explicit ConfigFile(const std::string& text) : file_("mesh_inspector", ".ini") {
    std::ofstream(file_.path()) << text;
    EXPECT_TRUE(getCfgMgr()->SetConfigFile(file_.path().c_str()));
  }
  ~ConfigFile() { getCfgMgr()->SetConfigFile(nullptr); }

 private:
  vorn_test::TempFile file_;
};

class ValidatorSettings : public ::testing::Test {
 protected:
  vorn_test::ValidatorSettingsGuard keep_;
};

TEST_F(ValidatorSettings, AreReadFromTheMeshInspectorSection) {
  struct Case {
    const char* what;
    std::string file;
    Flags start;
    Flags want;
  };
  const Flags initial{true, false, true, true};
  const Case cases[] = {
      {"every key", "[MeshInspector]\nEnable=0\nShowDialog=1\nRepair=0\nAutoRepairLevel1=0\n", initial,
       {false, true, false, false}},
      {"keys are set to non-zero values", "[meshinspector]\nenable = 7\nShowDialog: -1\n", {false, false, true, true},
       {true, true, true, true}},
      {"without AutoRepairLevel1 the automatic pass keeps its value", "[MeshInspector]\nRepair=0\n", initial,
       {true, false, false, true}},
      {"a value that is no integer leaves its flag", "[MeshInspector]\nEnable=no\nRepair=1x\nShowDialog=1\n", initial,
       {true, true, true, true}},
      {"another section changes nothing", "[Other]\nEnable=0\nRepair=0\n", initial, initial},
      {"an empty section changes nothing", "[MeshInspector]\n[Other]\nRepair=0\n", initial, initial},
  };
  for (const Case& c : cases) {
    ConfigFile file(c.file);
    Set(c.start);
    B::LoadSettingsFromIni();
    EXPECT_EQ(Show(Current()), Show(c.want)) << c.what;
  }
}

TEST_F(ValidatorSettings, WithoutAFileNothingChanges) {
  getCfgMgr()->SetConfigFile("/nonexistent/vorn/mesh_inspector.ini");
  Set({false, true, false, false});
  B::LoadSettingsFromIni();
  EXPECT_EQ(Show(Current()), "0100");
  getCfgMgr()->SetConfigFile(nullptr);
}

TEST_F(ValidatorSettings, ANewSessionRereadsEnableAndEndsRepairAll) {
  struct Case {
    std::string file;
    bool want;
  };
  const Case cases[] = {
      {"[MeshInspector]\nEnable=0\n", false},
      {"[MeshInspector]\nEnable=1\n", true},
      {"[MeshInspector]\nRepair=0\n", true},
      {"[Other]\nEnable=0\n", true},
  };
  for (const Case& c : cases) {
    ConfigFile file(c.file);
    B::SetValidateMesh(!c.want);
    B::SetRepairAllForSession(true);
    B::SetRepairMesh(false);
    B::ResetSession(nullptr, nullptr);
    EXPECT_EQ(B::GetValidateMesh(), c.want) << c.file;
    EXPECT_FALSE(B::GetRepairAllForSession());
    EXPECT_FALSE(B::GetRepairMesh()) << "only Enable is read again";
  }
}

TEST_F(ValidatorSettings, TheMergeFlagFollowsTheMergeNotifications) {
  B::PreObjectXRefMerge(nullptr, nullptr);
  EXPECT_TRUE(B::IsInObjectXRefMerge());
  B::PostObjectXRefMerge(nullptr, nullptr);
  EXPECT_FALSE(B::IsInObjectXRefMerge());
}

TEST_F(ValidatorSettings, TheHostsFlagsAreStoredAsSet) {
  for (bool value : {true, false}) {
    B::SetSendTovu(value);
    B::SetUISuppressTovuFlag(value);
    B::SetNeedSaveFlag(value);
    B::SetRepairAllForSession(value);
    EXPECT_EQ(B::GetSendTovu(), value);
    EXPECT_EQ(B::GetUISuppressTovuFlag(), value);
    EXPECT_EQ(B::GetNeedSaveFlag(), value);
    EXPECT_EQ(B::GetRepairAllForSession(), value);
  }
}

}  // namespace
