// Type-safe helpers for C++ hosts over the untyped methods of IArbel (enumerations and sets by
// their C++ type). Non-virtual: they never change the interface's vtable.
#pragma once

#include "arbel/Arbel.h"
