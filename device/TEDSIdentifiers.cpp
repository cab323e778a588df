#include "TEDSIdentifiers.h"

const TEDSIdentifiers& TEDSIdentifiers::get()
{
    // A function-local static: concurrent first calls wait for the one construction.
    static const TEDSIdentifiers table;
    return table;
}
