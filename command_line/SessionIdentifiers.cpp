/*
 * Builds the one shared instance on the first call to get().
 */
#include "SessionIdentifiers.h"

const SessionIdentifiers& SessionIdentifiers::get()
{
    static const SessionIdentifiers identifiers;
    return identifiers;
}
