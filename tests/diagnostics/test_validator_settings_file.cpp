// The first validator of a process reads the settings from the file that the
// environment names; later validators do not read them again. Alone in its
// program, because it needs a process in which no mesh was made yet.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "config_manager.h"
#include "mesh.h"
#include "mesh_validator.h"
#include "test_files.h"

namespace {

using B = MeshDiagnostics::IMeshValidatorBase;

TEST(ValidatorSettingsFile, TheFirstValidatorReadsTheFileTheEnvironmentNames) {
  vorn_test::TempFile file("settings", ".ini");
  std::ofstream(file.path()) << "; the validator's switches\n[MeshInspector]\nShowDialog = 1\nRepair = 0\n"
                                "AutoRepairLevel1 = 0\n";
  ASSERT_EQ(setenv(ConfigManager::kFileVariable, file.path().c_str(), 1), 0);

  // The initial values, before any validator exists.
  EXPECT_TRUE(B::GetValidateMesh());
  EXPECT_FALSE(B::GetShowDialog());
  EXPECT_TRUE(B::GetRepairMesh());
  EXPECT_TRUE(B::GetEnableAutoRepairPass());

  {
    Mesh mesh;  // makes the process's first validator
  }
  EXPECT_TRUE(B::GetValidateMesh()) << "no Enable key";
  EXPECT_TRUE(B::GetShowDialog());
  EXPECT_FALSE(B::GetRepairMesh());
  EXPECT_FALSE(B::GetEnableAutoRepairPass());

  B::SetRepairMesh(true);
  Mesh later;
  EXPECT_TRUE(B::GetRepairMesh()) << "read once per process";
  unsetenv(ConfigManager::kFileVariable);
}

}  // namespace
