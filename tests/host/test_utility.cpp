// Debug output, wide strings, system variables, the millisecond clock and the
// thread budget.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/debug_print.h"
#include "host/system_variable.h"
#include "host/thread_tools.h"
#include "host/wstr.h"

using VornSDK::Testing::DebugPrintCapture;

namespace {

// ---------------------------------------------------------------- DebugPrint

TEST(DebugPrint, FormatsLikePrintfIntoTheCapture) {
  DebugPrintCapture capture;
  const DWORD undefinedIndex = 0xFFFFFFFF;
  DebugPrint("Edge %3d: (%3d, %3d)\n", 7, 12, static_cast<int>(undefinedIndex));
  DebugPrint("  %6.3f|%8.3f\n", 1.5, -0.25);
  DebugPrint(static_cast<const char*>(nullptr));
  EXPECT_EQ(capture.Text(), "Edge   7: ( 12,  -1)\n   1.500|  -0.250\n");
  capture.Clear();
  EXPECT_EQ(capture.Text(), "");
}

TEST(DebugPrint, LongMessageArrivesWhole) {
  DebugPrintCapture capture;
  const std::string longText(5000, 'x');
  DebugPrint("<%s>", longText.c_str());
  EXPECT_EQ(capture.Text(), "<" + longText + ">");
}

TEST(DebugPrint, WideFormatTakesWideStringsAndWritesUtf8) {
  DebugPrintCapture capture;
  DebugPrint(L"Error occurred in the channel builder!\n");
  DebugPrint(L"%s=%d %hs\n", L"Gr\u00FC\u00DFe", 42, "narrow");
  EXPECT_EQ(capture.Text(), "Error occurred in the channel builder!\nGr\xC3\xBC\xC3\x9F" "e=42 narrow\n");
}

TEST(DebugPrint, WideFormatFailureIsReported) {
  DebugPrintCapture capture;
  DebugPrint(L"%hs", "caf\xC3\xA9");  // not valid in the C locale
  EXPECT_NE(capture.Text().find("could not be formatted"), std::string::npos);
}

TEST(DebugPrint, NestedCapturesRestoreTheirPredecessor) {
  testing::internal::CaptureStderr();
  {
    DebugPrintCapture outer;
    DebugPrint("a");
    {
      DebugPrintCapture inner;
      DebugPrint("b");
      EXPECT_EQ(inner.Text(), "b");
    }
    DebugPrint("c");
    EXPECT_EQ(outer.Text(), "ac");
  }
  DebugPrint("to stderr\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
}

struct SinkLog {
  std::string text;
};

void AppendToLog(const char* text, void* user) { static_cast<SinkLog*>(user)->text += text; }

TEST(DebugPrint, CustomSinkReceivesUserValueAndPreviousIsReturned) {
  SinkLog log;
  VornSDK::Testing::DebugPrintSink previous = nullptr;
  void* previousUser = &log;
  VornSDK::Testing::SetDebugPrintSink(&AppendToLog, &log, &previous, &previousUser);
  DebugPrint("%d-%d", 1, 2);
  VornSDK::Testing::SetDebugPrintSink(previous, previousUser);
  EXPECT_EQ(log.text, "1-2");
  EXPECT_NE(previous, nullptr);  // the standard-error sink
  EXPECT_EQ(previousUser, nullptr);

  testing::internal::CaptureStderr();
  DebugPrint("back");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "back");
}

TEST(DebugPrint, MessagesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  DebugPrintCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) DebugPrint("[thread %d message %d %s]\n", t, i, "payload");
    });
  }
  for (auto& th : threads) th.join();

  const std::string text = capture.Text();
  std::vector<int> seen(kThreads, 0);
  std::size_t pos = 0;
  int lines = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    int t = -1;
    int i = -1;
    char tail[16] = {};
    ASSERT_EQ(std::sscanf(text.substr(pos, end - pos).c_str(), "[thread %d message %d %15[a-z]]", &t, &i, tail), 3)
        << text.substr(pos, end - pos);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, seen[t]++) << "messages of one thread keep their order";
    EXPECT_STREQ(tail, "payload");
    ++lines;
    pos = end + 1;
  }
  EXPECT_EQ(lines, kThreads * kPerThread);
}

// ---------------------------------------------------------------------- WStr

TEST(WStr, ConstructionAndNullTexts) {
  EXPECT_EQ(WStr().Length(), 0);
  EXPECT_STREQ(WStr().data(), L"");
  EXPECT_TRUE(WStr(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  EXPECT_TRUE(WStr(static_cast<const char*>(nullptr)).IsEmpty());
  WStr s(L"abc");
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s = L"Map Chan";
  s += static_cast<const wchar_t*>(nullptr);
  s += L" 3";
  EXPECT_EQ(s, WStr(L"Map Chan 3"));
  EXPECT_EQ(s + WStr(L"!"), WStr("Map Chan 3!"));
  EXPECT_EQ(s.Length(), 10);
}

TEST(WStr, ComparisonOrdersByCodePoint) {
  EXPECT_TRUE(WStr(L"Geom") == WStr(L"Geom"));
  EXPECT_TRUE(WStr(L"Geom") != WStr(L"Geo"));
  EXPECT_TRUE(WStr(L"Alpha") < WStr(L"Geom"));
  EXPECT_TRUE(WStr(L"Geo") < WStr(L"Geom"));
  EXPECT_FALSE(WStr(L"Geom") < WStr(L"Geom"));
  EXPECT_TRUE(WStr(L"Z") < WStr(L"\u00E9"));
}

TEST(WStr, PrintfPlainPercentSTakesWideStrings) {
  WStr s;
  const int n = s.printf(L"kFaceIndexOutOfBounds%s channel %s face index %d ith vert %d \n", L"", L"Map Chan 2", 5, 1);
  EXPECT_EQ(s, WStr(L"kFaceIndexOutOfBounds channel Map Chan 2 face index 5 ith vert 1 \n"));
  EXPECT_EQ(n, s.Length());
  s.printf(L"%c|%lc|%hc|%ls|%hs|%5.1f|%%|%x", L'\u00E9', L'w', 'n', L"wide", "narrow", 2.25, 255u);
  EXPECT_EQ(s, WStr(L"\u00E9|w|n|wide|narrow|  2.2|%|ff"));
  s.printf(L"%-6s|%6s|%.2s", L"ab", L"cd", L"efgh");
  EXPECT_EQ(s, WStr(L"ab    |    cd|ef"));
}

TEST(WStr, PrintfMayAppendToItself) {
  // The abstract is built by formatting the text so far into itself.
  WStr out(L"Errors:\r\n");
  out.printf(L"%s - Geometry\r\n", out.data());
  out.printf(L"%s - Map Channel %d\r\n", out.data(), 3);
  EXPECT_EQ(out, WStr(L"Errors:\r\n - Geometry\r\n - Map Channel 3\r\n"));
}

TEST(WStr, PrintfGrowsPastAnyFixedBuffer) {
  const std::wstring big(20000, L'q');
  WStr s;
  ASSERT_EQ(s.printf(L"<%s>", big.c_str()), 20002);
  EXPECT_EQ(std::wstring(s.data()), L"<" + big + L">");
}

TEST(WStr, PrintfFailureLeavesTextUnchanged) {
  WStr s(L"kept");
  EXPECT_EQ(s.printf(nullptr), -1);
  EXPECT_EQ(s.printf(L"%hs", "\xC3\xA9"), -1);  // not ASCII: the C locale cannot convert it
  EXPECT_EQ(s, WStr(L"kept"));
  const std::wstring tooLong(WStr::kMaxFormatLength + 1, L'z');
  EXPECT_EQ(s.printf(L"%s", tooLong.c_str()), -1);
  EXPECT_EQ(s, WStr(L"kept"));
  EXPECT_EQ(s.printf(L""), 0);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(WStr, Utf8RoundTripOfValidText) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"VertexColor", L"VertexColor"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
  };
  for (const auto& c : cases) {
    const WStr w = WStr::FromUTF8(c.utf8);
    EXPECT_EQ(std::wstring(w.data()), c.wide) << c.utf8;
    EXPECT_EQ(w.ToUTF8(), c.utf8);
    EXPECT_EQ(WStr(c.utf8), w);
  }
}

TEST(WStr, MalformedUtf8BecomesReplacementCharacters) {
  const std::wstring r(1, static_cast<wchar_t>(0xFFFD));
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"a\x80z", L"a" + r + L"z"},                 // lone continuation byte
      {"\xC0\xAF", r + r},                         // overlong '/'
      {"\xE0\x80\xAF", r + r + r},                 // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},                 // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},         // above U+10FFFF
      {"\xE2\x82", r + r},                         // cut short at the end
      {"\xE2(\xA9", r + L"(" + r},                 // broken in the middle
      {"\xC3\xA9\xFF\xC3\xA9", L"\u00E9" + r + L"\u00E9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(WStr::FromUTF8(c.utf8).data()), c.wide) << c.utf8;
  }
}

TEST(WStr, NonScalarWideValuesEncodeAsReplacement) {
  std::wstring w = L"a";
  w.push_back(static_cast<wchar_t>(0xD800));
  w.push_back(static_cast<wchar_t>(0x110000));
  w.push_back(L'b');
  EXPECT_EQ(WStr(w.c_str()).ToUTF8(), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// ----------------------------------------------------------- SystemVariable

using VornSDK::Util::SystemVariable;

class SystemVariableTest : public testing::Test {
 protected:
  void SetUp() override { SystemVariable::RemoveAll(); }
  void TearDown() override { SystemVariable::RemoveAll(); }
};

// Made at load time, as the library's own are.
const SystemVariable g_loadTimeVariable("TRISK_LOG");

TEST_F(SystemVariableTest, ObjectMadeEarlierSeesLaterChanges) {
  EXPECT_FALSE(g_loadTimeVariable.Exist());
  SystemVariable::Set("TRISK_LOG");
  EXPECT_TRUE(g_loadTimeVariable.Exist());
  SystemVariable::Remove("TRISK_LOG");
  EXPECT_FALSE(g_loadTimeVariable.Exist());
}

TEST_F(SystemVariableTest, NamesAreIndependentAndCaseSensitive) {
  const SystemVariable hitLog("ENABLE_HIT_TEST_LOG");
  const SystemVariable dataLog("ENABLE_HIT_TESTDATA_LOG");
  SystemVariable::Set("ENABLE_HIT_TEST_LOG");
  SystemVariable::Set("ENABLE_HIT_TEST_LOG");  // setting twice is one entry
  EXPECT_TRUE(hitLog.Exist());
  EXPECT_FALSE(dataLog.Exist());
  EXPECT_FALSE(SystemVariable("enable_hit_test_log").Exist());
  SystemVariable::Remove("ENABLE_HIT_TEST_LOG");
  EXPECT_FALSE(hitLog.Exist());

  SystemVariable::Set("ENABLE_HIT_TEST_LOG");
  SystemVariable::Set("ENABLE_HIT_TESTDATA_LOG");
  SystemVariable::RemoveAll();
  EXPECT_FALSE(hitLog.Exist());
  EXPECT_FALSE(dataLog.Exist());
}

TEST_F(SystemVariableTest, NullAndEmptyNamesNeverExist) {
  SystemVariable::Set(nullptr);
  SystemVariable::Set("");
  SystemVariable::Remove(nullptr);
  SystemVariable::Remove("NOT_SET");
  EXPECT_FALSE(SystemVariable(nullptr).Exist());
  EXPECT_FALSE(SystemVariable("").Exist());
  EXPECT_EQ(SystemVariable(nullptr).Name(), "");
  EXPECT_EQ(SystemVariable("TRISK_LOG").Name(), "TRISK_LOG");
}

// ---------------------------------------------------------------- timeGetTime

TEST(Clock, CountsMillisecondsWithoutGoingBack) {
  DWORD last = timeGetTime();
  for (int i = 0; i < 10000; ++i) {
    const DWORD now = timeGetTime();
    ASSERT_LE(static_cast<DWORD>(now - last), 1000u) << "the clock went back";
    last = now;
  }
  const DWORD before = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The sleep lasts at least 30 ms; the counter must have moved by whole
  // milliseconds accordingly (the difference is taken as a wrapping DWORD).
  EXPECT_GE(static_cast<DWORD>(timeGetTime() - before), 29u);
}

// ---------------------------------------------------------------- ThreadTools

using VornSDK::PerformanceTools::ThreadTools;

TEST(ThreadTools, BudgetIsSettableAndTheSameForEveryCaller) {
  EXPECT_EQ(ThreadTools::GetNumberOfThreads(0, 1000), 0) << "no budget until one is set";
  EXPECT_EQ(ThreadTools::SetNumberOfThreads(4), 0);
  for (int type : {0, 1, 7}) {
    for (int items : {-1, 0, 1, 100000}) EXPECT_EQ(ThreadTools::GetNumberOfThreads(type, items), 4);
  }
  EXPECT_EQ(ThreadTools::SetNumberOfThreads(-3), 4);
  EXPECT_EQ(ThreadTools::GetNumberOfThreads(1, 10), 0);
  ThreadTools::SetNumberOfThreads(1);
  EXPECT_EQ(ThreadTools::GetNumberOfThreads(1, 10), 1);
  EXPECT_EQ(ThreadTools::SetNumberOfThreads(0), 1);
}

}  // namespace
