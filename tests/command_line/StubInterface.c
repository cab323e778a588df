/* A stand-in interface library for the binding tests: every bound function but the one
   named by STUB_DROP, a version text of STUB_VERSION, and a count of calls to
   QEL_initialize and QEL_shutdown that the test reads back. */
#include <stdint.h>
#include <string.h>

/* Default visibility keeps each function below exported by name, even in a build that hides
   symbols by default, so the binding can find them by name. */
#define EXPORT __attribute__ ((visibility ("default")))

/* Both counters start at zero when the library loads and only ever rise; the test reads them
   through the two accessors below. */
static int initializeCalls, shutdownCalls;

EXPORT int stub_initializeCalls (void) { return initializeCalls; }
EXPORT int stub_shutdownCalls (void) { return shutdownCalls; }

EXPORT void QEL_initialize (void) { ++initializeCalls; }
EXPORT void QEL_shutdown (void) { ++shutdownCalls; }
EXPORT void QEL_getLibraryVersion (char* buffer, uint64_t size)
{
    /* A null buffer or a size of 0 leaves the call writing nothing. */
    if (buffer != 0 && size > 0)
    {
        /* Copies at most size - 1 characters and then sets the last byte itself, because strncpy
           adds no terminator when the text fills the count; with a size of 4 and a text of
           "1.2.3", the buffer ends up holding "1.2". */
        strncpy (buffer, STUB_VERSION, size - 1);
        buffer[size - 1] = 0;
    }
}
/* Leaves the buffer untouched, so a caller sees whatever the buffer held before the call. */
EXPORT void QEL_getErrorString (char* buffer, uint64_t size)
{
    (void) buffer;
    (void) size;
}

/* Each macro defines a function with zero to three arguments that ignores them and returns 0, so
   every call succeeds and output pointers are never written; INT2 and INT3 take the type of the
   last argument. */
#define INT0(name) \
    EXPORT int name (void) { return 0; }
#define INT1(name)          \
    EXPORT int name (int a) \
    {                       \
        (void) a;           \
        return 0;           \
    }
#define INT2(name, T)            \
    EXPORT int name (int a, T b) \
    {                            \
        (void) a;                \
        (void) b;                \
        return 0;                \
    }
#define INT3(name, T)                   \
    EXPORT int name (int a, int b, T c) \
    {                                   \
        (void) a;                       \
        (void) b;                       \
        (void) c;                       \
        return 0;                       \
    }

INT0 (QEL_isQELConnected)
INT0 (QEL_getNumInputChannels)
INT0 (QEL_getNumOutputChannels)
INT1 (QEL_hasComboModule)
INT1 (QEL_hasBluetoothModule)
INT1 (QEL_hasTModule)
INT1 (QEL_getModuleType)
INT1 (QEL_hasInputGainControl)
INT2 (QEL_getInputGain, int*)
INT2 (QEL_setInputGain, int)
INT1 (QEL_hasConstantCurrentControl)
INT2 (QEL_getConstantCurrentState, int*)
INT2 (QEL_setConstantCurrentState, int)
INT1 (QEL_hasTEDS)
EXPORT int QEL_getTEDSProperties (int c, char* b, uint64_t s, uint64_t* r)
{
    (void) c;
    (void) b;
    (void) s;
    (void) r;
    return 0;
}
INT1 (QEL_hasOutputGainControl)
INT2 (QEL_getOutputGain, int*)
INT2 (QEL_setOutputGain, int)
INT0 (QEL_getASIOPreferredBufferSize)
EXPORT int QEL_setASIOPreferredBufferSize (uint32_t s)
{
    (void) s;
    return 0;
}
INT0 (QEL_getSampleRate)
EXPORT int QEL_setSampleRate (uint32_t r)
{
    (void) r;
    return 0;
}
INT3 (QEL_getModuleIntParameter, int*)
INT3 (QEL_setModuleIntParameter, int)
INT3 (QEL_getModuleDoubleParameter, double*)
INT3 (QEL_setModuleDoubleParameter, double)
INT2 (QEL_getDeviceIntParameter, int*)
#ifndef STUB_DROP_SET_DEVICE
INT2 (QEL_setDeviceIntParameter, int)
#endif
