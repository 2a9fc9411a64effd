// Build configuration of the platform layer: the language check and the export macro of
// libarbelrtl.
//
// Everything of the platform layer that a host or the storage library uses is exported from
// libarbelrtl.so with default visibility; the rest of the project is built with hidden visibility.
#pragma once

// Every public header includes this one first, so that a compiler in an older language mode
// reports this message as its first error instead of one deep inside a standard header.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "The ArbelDoc headers need C++20 or later: compile with -std=c++20."
#endif

#if defined(__GNUC__)
#define ARBEL_RTL_API __attribute__((visibility("default")))
#else
#define ARBEL_RTL_API
#endif
