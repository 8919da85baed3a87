// Sanitizer builds run several times slower than the product. Tests whose
// point is a timing margin on a real-time line keep their full margin in
// the normal build and get a wider one there, so that the sanitizer runs
// check memory and threads rather than the machine's scheduling.
#pragma once

namespace tallyra::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace tallyra::testing
