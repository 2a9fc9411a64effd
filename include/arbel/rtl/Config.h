// Build configuration of the platform layer: the export macro of libarbelrtl.
//
// Everything of the platform layer that a host or the storage library uses is exported from
// libarbelrtl.so with default visibility; the rest of the project is built with hidden visibility.
#pragma once

#if defined(__GNUC__)
#define ARBEL_RTL_API __attribute__((visibility("default")))
#else
#define ARBEL_RTL_API
#endif
