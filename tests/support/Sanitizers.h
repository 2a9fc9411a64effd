// ARBEL_SANITIZED is 1 in builds with AddressSanitizer or ThreadSanitizer, where every step is
// several times slower, so that the heaviest tests can choose smaller sizes there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARBEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ARBEL_SANITIZED 1
#endif
#endif
#ifndef ARBEL_SANITIZED
#define ARBEL_SANITIZED 0
#endif
