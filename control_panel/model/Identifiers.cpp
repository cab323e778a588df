#include "Identifiers.h"

const Identifiers& Identifiers::get()
{
    // A function-local static: concurrent first calls build it once and all see it complete.
    static const Identifiers instance;
    return instance;
}
