// The configuration manager over INI files: the validator's settings, and a
// file that is malformed in every way a file can be.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/config_manager.h"
#include "host/debug_print.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Writes INI files into the test's temporary folder and resets the manager
// (and the environment variable) afterwards.
class ConfigTest : public testing::Test {
 protected:
  // The value is copied into a std::string before the variable is cleared, because the pointer
  // from getenv may not survive a later change to the environment. Clearing it keeps a setting
  // from the developer's shell out of the tests.
  void SetUp() override {
    folder_ = vorn_test::TestTempDir();
    const char* saved = std::getenv(ConfigManager::kFileVariable);
    // A separate flag is needed because a variable set to an empty string must be restored as
    // such, not unset.
    hadVariable_ = saved != nullptr;
    if (hadVariable_) savedVariable_ = saved;
    unsetenv(ConfigManager::kFileVariable);
  }

  // The environment is put back first, since SetConfigFile(nullptr) sends the process-wide manager
  // back to the variable. The manager leaves the temporary files before they are deleted.
  void TearDown() override {
    if (hadVariable_) {
      setenv(ConfigManager::kFileVariable, savedVariable_.c_str(), 1);
    } else {
      unsetenv(ConfigManager::kFileVariable);
    }
    getCfgMgr()->SetConfigFile(nullptr);
    for (const auto& f : files_) {
      std::error_code ec;
      // The error_code overload does not throw, so a file that is already gone cannot abort the
      // teardown.
      fs::remove(f, ec);
    }
  }

  // A file with exactly these bytes; answers its path.
  std::string Write(const std::string& bytes) {
    // The name joins the test, the process id and the number of files written so far, so the first
    // file of a test ends in _0.ini and the second in _1.ini. The process id keeps parallel runs
    // apart.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path path = folder_ / (std::string("config_") + info->name() + "_" + std::to_string(getpid()) + "_" +
                                     std::to_string(files_.size()) + ".ini");
    // Binary mode keeps "\r\n" and NUL bytes as given. The stream closes when the function
    // returns, so the contents are flushed before a caller loads the path.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    files_.push_back(path);
    return path.string();
  }

  // Loads `bytes` into the process-wide manager and selects `section`.
  ConfigManager* Load(const std::string& bytes, const wchar_t* section = L"MeshInspector") {
    ConfigManager* cfg = getCfgMgr();
    EXPECT_TRUE(cfg->SetConfigFile(Write(bytes).c_str()));
    // This must follow the load, because SetConfigFile puts the current section back to "".
    cfg->setSection(section);
    return cfg;
  }

  // The value of `key` in the current section, or "absent".
  static std::string Read(ConfigManager* cfg, const wchar_t* key) {
    // The odd starting value makes a write by a failed getInt visible.
    int v = 12345;
    if (!cfg->getInt(key, &v)) {
      EXPECT_EQ(v, 12345) << "a failed read leaves the value alone";
      return "absent";
    }
    return std::to_string(v);
  }

 private:
  fs::path folder_;
  std::vector<fs::path> files_;
  bool hadVariable_ = false;
  std::string savedVariable_;
};

TEST_F(ConfigTest, ValidatorSettings) {
  // Enable stands in two sections with different values, so a lookup that ignored the section
  // would show up as 5 instead of 0. The last key uses a colon as its separator.
  ConfigManager* cfg = Load(
      "; validator settings\n"
      "[Other]\n"
      "Enable=5\n"
      "[MeshInspector]\n"
      "Enable=0\n"
      "ShowDialog = 1\n"
      "Repair: -3\n");
  EXPECT_TRUE(cfg->sectionExists(L"MeshInspector"));
  EXPECT_TRUE(cfg->sectionExists(L"Other"));
  EXPECT_FALSE(cfg->sectionExists(L"Missing"));
  EXPECT_EQ(Read(cfg, L"Enable"), "0");
  EXPECT_EQ(Read(cfg, L"ShowDialog"), "1");
  EXPECT_EQ(Read(cfg, L"Repair"), "-3");
  EXPECT_EQ(Read(cfg, L"AutoRepairLevel1"), "absent");
  cfg->setSection(L"Other");
  EXPECT_EQ(Read(cfg, L"Enable"), "5");
  // Selecting an unknown section takes effect too: Enable then reads as absent and does not fall
  // back to the 5 from Other.
  cfg->setSection(L"Missing");
  EXPECT_EQ(Read(cfg, L"Enable"), "absent");
}

TEST_F(ConfigTest, NamesIgnoreAsciiCaseAndSurroundingBlanks) {
  // With "\r\n" endings the carriage return has to go along with the trailing blanks, or the value
  // "1  \r" would not parse as an integer.
  ConfigManager* cfg = Load(
      "[ meshinspector ]\r\n"
      "  ENABLE\t=  1  \r\n"
      "\tautorepairlevel1=0\r\n");
  EXPECT_TRUE(cfg->sectionExists(L"MeshInspector"));
  EXPECT_TRUE(cfg->sectionExists(L"MESHINSPECTOR"));
  EXPECT_EQ(Read(cfg, L"Enable"), "1");
  EXPECT_EQ(Read(cfg, L"AutoRepairLevel1"), "0");
}

TEST_F(ConfigTest, IntegerValues) {
  // Each row becomes a key of its own. The values at both ends of the 32-bit range are accepted
  // and those one step beyond are refused, not clamped. A semicolon starts a comment only after a
  // blank, so "42 ; trailing comment" gives 42 while "42;glued" is no integer.
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"0", "0"},
      {"42", "42"},
      {"+7", "7"},
      {"-1", "-1"},
      {"007", "7"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"2147483648", "absent"},
      {"-2147483649", "absent"},
      {"99999999999999999999999", "absent"},
      {"42 ; trailing comment", "42"},
      {"42;glued", "absent"},
      {"", "absent"},
      {"abc", "absent"},
      {"12abc", "absent"},
      {"1.5", "absent"},
      {"0x10", "absent"},
      {"- 5", "absent"},
      {"+-5", "absent"},
      {"+", "absent"},
      {"1 2", "absent"},
  };
  std::string text = "[MeshInspector]\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) text += "Key" + std::to_string(i) + "=" + cases[i].value + "\n";
  // The capture starts before the load, so it covers messages from both parsing and reading.
  VornSDK::Testing::DebugPrintCapture capture;
  ConfigManager* cfg = Load(text);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::wstring key = L"Key" + std::to_wstring(i);
    EXPECT_EQ(Read(cfg, key.c_str()), cases[i].expected) << "value \"" << cases[i].value << "\"";
  }
  EXPECT_NE(capture.Text().find("\"0x10\" is not a 32-bit integer"), std::string::npos) << capture.Text();
}

TEST_F(ConfigTest, MalformedLinesAreSkippedAndReported) {
  VornSDK::Testing::DebugPrintCapture capture;
  ConfigManager* cfg = Load(
      "[MeshInspector]\n"
      "Enable=1\n"
      "this line has no separator\n"   // line 3
      "[Unclosed\n"                    // keeps the section
      "Repair=0\n"
      "=5\n"                           // no key
      "[]\n"                           // the section named ""
      "Stray=3\n");
  EXPECT_EQ(Read(cfg, L"Enable"), "1");
  EXPECT_EQ(Read(cfg, L"Repair"), "0");
  // The current section is still MeshInspector here, the one in which "=5" stood.
  EXPECT_EQ(Read(cfg, L""), "absent");
  EXPECT_FALSE(cfg->sectionExists(L"Unclosed"));
  cfg->setSection(L"");
  EXPECT_EQ(Read(cfg, L"Stray"), "3");
  EXPECT_NE(capture.Text().find("line 3 is malformed"), std::string::npos) << capture.Text();
}

TEST_F(ConfigTest, LongLinesNeverYieldKeysOfTheirTail) {
  // A parser with a fixed line buffer would read the tail of each long line
  // as a line of its own.
  const std::string pad(300, 'x');
  // Trailing blanks count towards the limit: the ShowDialog line is 12 characters plus 300 spaces,
  // and is dropped although its value would be 1 once trimmed.
  ConfigManager* cfg = Load(
      "[MeshInspector]\n"
      "; " + pad + " Enable=0\n" +
      "Comment=" + pad + "Repair=0\n" +
      "ShowDialog=1" + std::string(300, ' ') + "\n" +
      "AutoRepairLevel1=1\n");
  EXPECT_EQ(Read(cfg, L"Enable"), "absent");
  EXPECT_EQ(Read(cfg, L"Repair"), "absent");
  EXPECT_EQ(Read(cfg, L"Comment"), "absent");
  EXPECT_EQ(Read(cfg, L"ShowDialog"), "absent") << "a line past the limit is dropped whole";
  EXPECT_EQ(Read(cfg, L"AutoRepairLevel1"), "1");

  // "K=" takes two characters, so this line is exactly kMaxLineLength long.
  const std::string longest(ConfigManager::kMaxLineLength - 2, '1');
  cfg = Load("[MeshInspector]\nK=" + longest + "\nEnable=1\n");
  EXPECT_EQ(Read(cfg, L"K"), "absent") << "the value overflows int, but the line is read";
  EXPECT_EQ(Read(cfg, L"Enable"), "1");
}

TEST_F(ConfigTest, SectionNamesThatCannotBeHeldAreRejected) {
  const std::string longest(ConfigManager::kMaxSectionNameLength, 's');
  const std::string tooLong = longest + "t";
  // The first name is exactly at the limit and the second one character over it. B therefore ends
  // up in the first section, next to A.
  ConfigManager* cfg = Load("[" + longest + "]\nA=1\n[" + tooLong + "]\nB=2\n");
  const std::wstring wideLongest(longest.begin(), longest.end());
  const std::wstring wideTooLong(tooLong.begin(), tooLong.end());
  EXPECT_TRUE(cfg->sectionExists(wideLongest.c_str()));
  EXPECT_FALSE(cfg->sectionExists(wideTooLong.c_str()));
  cfg->setSection(wideLongest.c_str());
  EXPECT_EQ(Read(cfg, L"A"), "1");
  EXPECT_EQ(Read(cfg, L"B"), "2") << "the rejected header leaves the previous section current";
}

TEST_F(ConfigTest, IndentedLinesDoNotContinueTheValueAbove) {
  // If indentation meant continuation, Enable would take in the text of the next lines and Repair
  // would not exist as a key.
  ConfigManager* cfg = Load(
      "[MeshInspector]\n"
      "Enable=1\n"
      "    Repair=0\n"
      "    7\n");
  EXPECT_EQ(Read(cfg, L"Enable"), "1");
  EXPECT_EQ(Read(cfg, L"Repair"), "0");
}

TEST_F(ConfigTest, NulByteSpoilsOnlyItsLine) {
  const char raw[] = "[MeshInspector]\nEnable=1\0Repair=1\nShowDialog=1\n";
  // The explicit length keeps the embedded NUL and leaves out only the literal's terminator.
  // Building the string from the pointer alone would stop after "Enable=1".
  ConfigManager* cfg = Load(std::string(raw, sizeof raw - 1));
  // Even the part before the NUL is discarded, so the line is not cut down to "Enable=1".
  EXPECT_EQ(Read(cfg, L"Enable"), "absent");
  EXPECT_EQ(Read(cfg, L"Repair"), "absent");
  EXPECT_EQ(Read(cfg, L"ShowDialog"), "1");
}

TEST_F(ConfigTest, LastAssignmentHoldsAndEmptySectionsDoNotExist) {
  // The text starts with a UTF-8 byte order mark, which must not hide the header behind it.
  // "enable=0" replaces "Enable=1" because key names ignore case.
  ConfigManager* cfg = Load(
      "\xEF\xBB\xBF[MeshInspector]\n"
      "Enable=1\n"
      "enable=0\n"
      "[Empty]\n"
      "; nothing here\n"
      "[MeshInspector]\n"
      "Repair=4\n");
  EXPECT_EQ(Read(cfg, L"Enable"), "0");
  EXPECT_EQ(Read(cfg, L"Repair"), "4") << "a section may be reopened";
  EXPECT_FALSE(cfg->sectionExists(L"Empty"));
}

TEST_F(ConfigTest, KeysBeforeAnyHeaderAndNullArguments) {
  ConfigManager* cfg = Load("Top=9\n[MeshInspector]\nEnable=1\n");
  EXPECT_FALSE(cfg->sectionExists(nullptr));
  EXPECT_FALSE(cfg->getInt(nullptr, nullptr));
  // A null output pointer is allowed for a key that exists, so getInt can serve as a presence
  // test; a null key fails.
  EXPECT_TRUE(cfg->getInt(L"Enable", nullptr));
  // The section "" exists here only because Top stands before the first header.
  EXPECT_TRUE(cfg->sectionExists(L""));
  // Null selects the section "", as the next two reads show.
  cfg->setSection(nullptr);
  EXPECT_EQ(Read(cfg, L"Top"), "9");
  EXPECT_EQ(Read(cfg, L"Enable"), "absent");
}

TEST_F(ConfigTest, SetConfigFileReplacesTheSettingsAndTheSection) {
  ConfigManager* cfg = Load("[MeshInspector]\nEnable=1\n");
  ASSERT_TRUE(cfg->SetConfigFile(Write("[Other]\nEnable=2\n").c_str()));
  EXPECT_FALSE(cfg->sectionExists(L"MeshInspector"));
  EXPECT_EQ(Read(cfg, L"Enable"), "absent") << "the current section is \"\" again";
  cfg->setSection(L"Other");
  EXPECT_EQ(Read(cfg, L"Enable"), "2");
}

TEST_F(ConfigTest, MissingFileMeansNoSections) {
  VornSDK::Testing::DebugPrintCapture capture;
  ConfigManager* cfg = getCfgMgr();
  ASSERT_TRUE(cfg->SetConfigFile(Write("[MeshInspector]\nEnable=1\n").c_str()));
  // Write creates a real file, and the added suffix gives a path next to it where nothing was
  // written.
  const std::string missing = Write("") + ".missing";
  EXPECT_FALSE(cfg->SetConfigFile(missing.c_str()));
  // A failed load still discards the settings loaded before it.
  EXPECT_FALSE(cfg->sectionExists(L"MeshInspector"));
  EXPECT_NE(capture.Text().find("cannot open"), std::string::npos);

  // An empty file loads successfully, but without a key not even the section "" exists.
  ASSERT_TRUE(cfg->SetConfigFile(Write("").c_str()));
  EXPECT_FALSE(cfg->sectionExists(L""));
}

TEST_F(ConfigTest, EnvironmentVariableNamesTheFile) {
  const std::string path = Write("[MeshInspector]\nEnable=0\n");
  setenv(ConfigManager::kFileVariable, path.c_str(), 1);

  // A manager that was never told a file reads the variable on first use.
  ConfigManager fresh;
  EXPECT_TRUE(fresh.sectionExists(L"MeshInspector"));

  ConfigManager* cfg = getCfgMgr();
  // The variable is still set at this point, so an explicit path takes precedence over it.
  ASSERT_TRUE(cfg->SetConfigFile(Write("[Explicit]\nA=1\n").c_str()));
  EXPECT_TRUE(cfg->sectionExists(L"Explicit"));
  ASSERT_TRUE(cfg->SetConfigFile(nullptr));  // back to the variable
  EXPECT_TRUE(cfg->sectionExists(L"MeshInspector"));
  EXPECT_FALSE(cfg->sectionExists(L"Explicit"));

  unsetenv(ConfigManager::kFileVariable);
  // An empty path acts like null. With the variable unset there is no file to read, yet the call
  // succeeds and the earlier settings are gone.
  ASSERT_TRUE(cfg->SetConfigFile(""));
  EXPECT_FALSE(cfg->sectionExists(L"MeshInspector"));
}

TEST_F(ConfigTest, OnlyTheFirstMegabyteIsRead) {
  std::string text = "[MeshInspector]\nEnable=1\n";
  // Each comment line is 100 bytes: 2 for "; ", 97 letters and the newline. The loop runs until
  // the text is longer than kMaxFileBytes, so Repair starts beyond the limit while Enable sits in
  // the first bytes.
  const std::string comment = "; " + std::string(97, 'c') + "\n";
  while (text.size() <= ConfigManager::kMaxFileBytes) text += comment;
  text += "Repair=0\n";
  VornSDK::Testing::DebugPrintCapture capture;
  ConfigManager* cfg = Load(text);
  EXPECT_EQ(Read(cfg, L"Enable"), "1");
  EXPECT_EQ(Read(cfg, L"Repair"), "absent");
  EXPECT_NE(capture.Text().find("the rest is ignored"), std::string::npos);
}

TEST_F(ConfigTest, ReadsRaceSafelyWithReloads) {
  // Keys of the section "", so that no thread needs to change the current
  // section.
  const std::string one = Write("K=1\n");
  const std::string two = Write("K=2\n");
  ConfigManager* cfg = getCfgMgr();
  ASSERT_TRUE(cfg->SetConfigFile(one.c_str()));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        int v = 0;
        // A read that fails is not counted; only a value found in neither file is an error.
        if (cfg->getInt(L"K", &v) && v != 1 && v != 2) bad.fetch_add(1);
      }
    });
  }
  // The manager starts on the first file and i = 0 loads the second, so every call switches files.
  // The last one, i = 199, loads the first again.
  for (int i = 0; i < 200; ++i) cfg->SetConfigFile((i % 2 ? one : two).c_str());
  // The flag must be set before the joins, or the readers would loop forever. Joining also ends
  // their use of the locals they captured by reference.
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
