#pragma once

#include "TEDSIdentifiers.h"

// The decoder's property names, as the TEDS tests look them up.
inline const TEDSIdentifiers& ids = TEDSIdentifiers::get();
