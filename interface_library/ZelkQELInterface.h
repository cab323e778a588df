/*
    ZelkQELInterface: the C interface through which other programs read and set a QEL unit.

    Load the library by path (ZelkQELInterface.so beside the program), call QEL_initialize
    first and QEL_shutdown last, all from one thread at a time. Every text goes into a buffer
    that the caller owns: UTF-8, at most size - 1 bytes (never part of a character) and a
    terminating zero byte; nothing is written for a null buffer or size 0. Sizes that a
    function reports count the terminating zero byte.

    QEL_initialize takes the first unit listed. Called again while initialised, it writes the
    QEL-T settings the earlier state kept, and reads the unit it had afresh (found by its
    device instance id, wherever it is listed now); only when that unit is gone is the first
    one listed taken, and QEL_getErrorString then begins with QEL_UNIT_CHANGED_TEXT. A failure
    of that write is told by QEL_getErrorString too.
*/
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define QEL_API __declspec(dllexport)
#elif defined(__GNUC__)
#define QEL_API __attribute__ ((visibility ("default")))
#else
#define QEL_API
#endif

/* Result codes (APIStatus): 0 success, negative values failures. */
enum APIStatus
{
    QEL_SUCCESS = 0,
    QEL_ERROR_NOT_INITIALIZED = -1,   /* no QEL_initialize, or after QEL_shutdown */
    QEL_ERROR_INVALID_INPUT = -2,     /* no such input channel or control, or null result pointer */
    QEL_ERROR_INVALID_OUTPUT = -3,    /* no such output channel or control, or null result pointer */
    QEL_ERROR_INVALID_PARAMETER = -4, /* parameter id or value not accepted, or a failed parameter request */
    QEL_ERROR_BUFFER_TOO_SMALL = -5,
    QEL_ERROR_NO_DEVICE = -6,           /* no unit found by QEL_initialize; also a failed sample-rate write */
    QEL_ERROR_REQUEST_FAILED = -7,      /* a request to the unit failed; see QEL_getErrorString */
    QEL_ERROR_INVALID_MODULE_SLOT = -8, /* also the answer of QEL_jsonCommand */
    QEL_ERROR_NOT_SUPPORTED = -9,       /* not supported by the module in the slot */
    QEL_ERROR_NO_TEDS = -10,
    QEL_ERROR_INVALID_VALUE = -11 /* TDM value outside its accepted set */
};

/* Module type numbers (APIModuleType), the result of QEL_getModuleType. */
enum APIModuleType
{
    QEL_MODULE_M = -1,
    QEL_MODULE_NONE = 0,
    QEL_MODULE_A = 1,
    QEL_MODULE_S = 2,
    QEL_MODULE_L = 3,
    QEL_MODULE_C = 4,
    QEL_MODULE_H = 5,
    QEL_MODULE_T = 6,
    QEL_MODULE_B = 7
};

/* The beginning of the error text after a repeated QEL_initialize that did not find the unit
   taken before: another unit (or none) has taken its place. */
#define QEL_UNIT_CHANGED_TEXT "The QEL taken before is no longer connected"

/* Module slots as the library numbers them. */
#define QEL_SLOT_CENTER 0
#define QEL_SLOT_OUTER 1

/* Device parameter (QEL_get/setDeviceIntParameter): the unit's audio clock source. */
#define QEL_DEVICE_CLOCK_SOURCE 0x100000
#define QEL_CLOCK_SOURCE_INTERNAL 1
#define QEL_CLOCK_SOURCE_USB 2
#define QEL_CLOCK_SOURCE_TDM_SLOT0 3
#define QEL_CLOCK_SOURCE_TDM_SLOT1 4

/* QEL-H module, int parameter: headphone monitor select, 1 or 2. */
#define QEL_HEADPHONE_MONITOR_SELECT 0xE0000

/* QEL-C module, int parameters (get all; set those marked). */
#define QEL_COMBO_FIRMWARE_VERSION 0xC0000          /* register 0 */
#define QEL_COMBO_REGISTER_1_2 0xC0001              /* registers 1 (upper) and 2 as one 32-bit value */
#define QEL_COMBO_AUX_OUTPUT 0xC0002                /* set: 8 output lines */
#define QEL_COMBO_AUX_INPUT 0xC0003                 /* 8 input lines, read only */
#define QEL_COMBO_DC5V_POWER_ENABLED 0xC0004        /* set: 0 or 1 */
#define QEL_COMBO_VARIABLE_DC_POWER_ENABLED 0xC0005 /* set: 0 or 1 */
#define QEL_COMBO_TARGET_MILLIVOLTS 0xC0006         /* set: limited to 600 to 5000 */
#define QEL_COMBO_MEASURED_MILLIVOLTS 0xC0007
#define QEL_COMBO_DC_CURRENT_RANGE 0xC0008      /* set: range index 0 to 3 */
#define QEL_COMBO_OVER_CURRENT_DETECTED 0xC0009 /* 32768 when detected; set (any value) clears it */

/* QEL-C module, double parameters, in amperes. */
#define QEL_COMBO_MEASURED_CURRENT_AMPERES 0       /* get only */
#define QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES 1 /* get and set */

/* QEL-C current ranges (QEL_COMBO_DC_CURRENT_RANGE); 4000 steps are a range's full scale. */
#define QEL_COMBO_RANGE_250UA 0
#define QEL_COMBO_RANGE_1250UA 1
#define QEL_COMBO_RANGE_250MA 2
#define QEL_COMBO_RANGE_1250MA 3

/* QEL-T module, int parameters (set: all but the version). */
#define QEL_TDM_VERSION 0xD000            /* module register 0, read only */
#define QEL_TDM_BITS_PER_WORD 0xD001      /* 24 or 32 */
#define QEL_TDM_BITS_PER_FRAME 0xD002     /* 64, 128 or 256 */
#define QEL_TDM_PHASE_DELAY 0xD003        /* 0 or 1 */
#define QEL_TDM_SCLK_POLARITY 0xD004      /* 0 or 1 */
#define QEL_TDM_SHIFT_ENABLE 0xD005       /* 0 or 1 */
#define QEL_TDM_CLOCK_SINK 0xD006         /* 1 sink, 0 source */
#define QEL_TDM_SHIFT_BIT_COUNT 0xD007    /* 1 to 7 (0 reads as 1) */
#define QEL_TDM_LOGIC_LEVEL_TOGGLE 0xD008 /* 0 or 1 */
#define QEL_TDM_FSYNC_POSITION 0xD009     /* 0 to 255 */
#define QEL_TDM_FSYNC_WIDTH 0xD00A        /* 0 to 255 */

#ifdef __cplusplus
extern "C"
{
#endif

    /* Lifetime and information */
    QEL_API void QEL_initialize (void);
    QEL_API void QEL_shutdown (void);
    QEL_API void QEL_getLibraryVersion (char* buffer, uint64_t size);
    QEL_API void QEL_getErrorString (char* buffer, uint64_t size);
    QEL_API int QEL_isQELConnected (void);
    QEL_API int QEL_getNumInputChannels (void);
    QEL_API int QEL_getNumOutputChannels (void);
    QEL_API int QEL_getModuleType (int slot);
    QEL_API int QEL_hasBluetoothModule (int slot);
    QEL_API int QEL_hasComboModule (int slot);
    QEL_API int QEL_hasTModule (int slot);

    /* Input channels (global input channel numbers from 0) */
    QEL_API int QEL_hasInputGainControl (int channel);
    QEL_API int QEL_hasConstantCurrentControl (int channel);
    QEL_API int QEL_hasTEDS (int channel);
    QEL_API int QEL_getInputGain (int channel, int* gain);
    QEL_API int QEL_setInputGain (int channel, int gain);
    QEL_API int QEL_getConstantCurrentState (int channel, int* state);
    QEL_API int QEL_setConstantCurrentState (int channel, int state);
    QEL_API int QEL_getTEDSProperties (int channel, char* buffer, uint64_t size, uint64_t* required);

    /* Output channels (global output channel numbers from 0) */
    QEL_API int QEL_hasOutputGainControl (int channel);
    QEL_API int QEL_getOutputGain (int channel, int* gain);
    QEL_API int QEL_setOutputGain (int channel, int gain);

    /* Driver settings. QEL_getSampleRate answers the rate in Hz (0 without a unit or on failure);
   QEL_getASIOPreferredBufferSize the size in samples (0 when unavailable).
   QEL_setASIOPreferredBufferSize answers 0 on success, else the driver's 32-bit status with
   the same bits (0xEE000001 when the driver lacks the ASIO entry points). Both work on the
   ASIO instance of the unit taken (the first one without a unit). */
    QEL_API int QEL_getSampleRate (void);
    QEL_API int QEL_setSampleRate (uint32_t rate);
    QEL_API int QEL_getASIOPreferredBufferSize (void);
    QEL_API int QEL_setASIOPreferredBufferSize (uint32_t size);

    /* Device and module parameters. A null result pointer gives QEL_ERROR_INVALID_PARAMETER and
   nothing is written. */
    QEL_API int QEL_getDeviceIntParameter (int id, int* value);
    QEL_API int QEL_setDeviceIntParameter (int id, int value);
    QEL_API int QEL_getModuleIntParameter (int slot, int id, int* value);
    QEL_API int QEL_setModuleIntParameter (int slot, int id, int value);
    QEL_API int QEL_getModuleDoubleParameter (int slot, int id, double* value);
    QEL_API int QEL_setModuleDoubleParameter (int slot, int id, double value);
    QEL_API int QEL_getOutputChannelIntParameter (int slot, int reserved1, int reserved2, int* value);
    QEL_API int QEL_setOutputChannelIntParameter (int slot, int reserved1, int reserved2, int value);

    /* Function pointer types, for programs that bind the library at run time with dlsym. */
    typedef void (*QEL_initialize_t) (void);
    typedef void (*QEL_shutdown_t) (void);
    typedef void (*QEL_getLibraryVersion_t) (char*, uint64_t);
    typedef void (*QEL_getErrorString_t) (char*, uint64_t);
    typedef int (*QEL_isQELConnected_t) (void);
    typedef int (*QEL_getNumInputChannels_t) (void);
    typedef int (*QEL_getNumOutputChannels_t) (void);
    typedef int (*QEL_getModuleType_t) (int);
    typedef int (*QEL_hasBluetoothModule_t) (int);
    typedef int (*QEL_hasComboModule_t) (int);
    typedef int (*QEL_hasTModule_t) (int);
    typedef int (*QEL_hasInputGainControl_t) (int);
    typedef int (*QEL_hasConstantCurrentControl_t) (int);
    typedef int (*QEL_hasTEDS_t) (int);
    typedef int (*QEL_getInputGain_t) (int, int*);
    typedef int (*QEL_setInputGain_t) (int, int);
    typedef int (*QEL_getConstantCurrentState_t) (int, int*);
    typedef int (*QEL_setConstantCurrentState_t) (int, int);
    typedef int (*QEL_getTEDSProperties_t) (int, char*, uint64_t, uint64_t*);
    typedef int (*QEL_hasOutputGainControl_t) (int);
    typedef int (*QEL_getOutputGain_t) (int, int*);
    typedef int (*QEL_setOutputGain_t) (int, int);
    typedef int (*QEL_getSampleRate_t) (void);
    typedef int (*QEL_setSampleRate_t) (uint32_t);
    typedef int (*QEL_getASIOPreferredBufferSize_t) (void);
    typedef int (*QEL_setASIOPreferredBufferSize_t) (uint32_t);
    typedef int (*QEL_getDeviceIntParameter_t) (int, int*);
    typedef int (*QEL_setDeviceIntParameter_t) (int, int);
    typedef int (*QEL_getModuleIntParameter_t) (int, int, int*);
    typedef int (*QEL_setModuleIntParameter_t) (int, int, int);
    typedef int (*QEL_getModuleDoubleParameter_t) (int, int, double*);
    typedef int (*QEL_setModuleDoubleParameter_t) (int, int, double);
    typedef int (*QEL_getOutputChannelIntParameter_t) (int, int, int, int*);
    typedef int (*QEL_setOutputChannelIntParameter_t) (int, int, int, int);

#ifdef __cplusplus
} // extern "C"

/* Exported under its C++ decorated name (on Linux x86-64: _Z15QEL_jsonCommandPKcmPcPm).
   Reads and writes nothing and answers QEL_ERROR_INVALID_MODULE_SLOT (-8). */
QEL_API int QEL_jsonCommand (const char* const command, uint64_t commandLength,
                             char* const reply, uint64_t* replyLength);
typedef int (*QEL_jsonCommand_t) (const char*, uint64_t, char*, uint64_t*);

/* The decorated name to pass to dlsym (g++ or clang, 64-bit Linux). */
#if defined(__GNUC__) && defined(__LP64__) && ! defined(_WIN32)
#define QEL_JSON_COMMAND_SYMBOL "_Z15QEL_jsonCommandPKcmPcPm"
#endif
#endif
