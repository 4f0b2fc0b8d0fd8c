// A test fixture that keeps the process-wide normal settings (corner-angle
// weighting and the thread budget) as the test found them.
#pragma once

#include <gtest/gtest.h>

#include "normal_generator.h"
#include "thread_tools.h"

namespace vorn_test {

class NormalSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedAngles_ = GetVertexNormalsControl()->GetUseFaceAngles();
    savedThreads_ = VornSDK::PerformanceTools::ThreadTools::SetNumberOfThreads(0);
    VornSDK::PerformanceTools::ThreadTools::SetNumberOfThreads(savedThreads_);
  }
  void TearDown() override {
    GetVertexNormalsControl()->SetUseFaceAngles(savedAngles_);
    VornSDK::PerformanceTools::ThreadTools::SetNumberOfThreads(savedThreads_);
  }

 private:
  bool savedAngles_ = true;
  int savedThreads_ = 0;
};

}  // namespace vorn_test
