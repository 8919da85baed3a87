// Which system the tests run on, for the few cases that build everywhere
// but cannot run on Windows: they skip themselves there with their reason,
//   if (testing::kOnWindows) GTEST_SKIP() << "why";
// The test build sets TALLYRA_TESTS_ON_WINDOWS (tests/CMakeLists.txt).
#pragma once

namespace tallyra::testing {

inline constexpr bool kOnWindows = TALLYRA_TESTS_ON_WINDOWS != 0;

}  // namespace tallyra::testing
