#pragma once

// Whether this build runs under ThreadSanitizer or AddressSanitizer (GCC
// says so with a macro, clang with __has_feature): their own memory and
// checks change what a test can measure or how long its work takes.
namespace sanitizers {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool thread = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool thread = true;
#else
inline constexpr bool thread = false;
#endif
#else
inline constexpr bool thread = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address = true;
#else
inline constexpr bool address = false;
#endif
#else
inline constexpr bool address = false;
#endif

} // namespace sanitizers
