# JUCE's modules compiled once, without the sanitizers (see ZelkSanitizers.cmake), into two
# position-independent static libraries. Targets include the module headers, e.g.
# <juce_core/juce_core.h>.
#   zelk_juce_core: juce_core, juce_events, juce_data_structures, for the programs and
#                   libraries without a user interface.
#   zelk_juce:      adds juce_graphics, juce_gui_basics, juce_gui_extra, for the control panel.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/ZelkJucePatches.cmake)

# juce_events is compiled from its changed copy; its other files are found in its own folder.
get_target_property(_zelk_events_sources juce_events INTERFACE_SOURCES)
list(TRANSFORM _zelk_events_sources REPLACE "^.*/juce_events/juce_events\\.cpp$" "${ZELK_JUCE_EVENTS_SOURCE}")
set_property(TARGET juce_events PROPERTY INTERFACE_SOURCES ${_zelk_events_sources})

# What both libraries are compiled with: JUCE's large unity sources without debug
# information and at -O1, so the build stays fast and nothing of the project's own code
# loses its symbols.
function(_zelk_juce_library target)
    set_target_properties(${target} PROPERTIES
        ZELK_UNINSTRUMENTED TRUE
        UNITY_BUILD OFF
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_compile_options(${target} PRIVATE -g0 -O1)
    # The definitions and include folders that the modules' sources see are those of
    # every target that includes their headers.
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    # As system folders to their users, so that only the project's own warnings show.
    target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
endfunction()

add_library(zelk_juce_core STATIC)
target_link_libraries(zelk_juce_core
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(zelk_juce_core
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_compile_options(zelk_juce_core PRIVATE "SHELL:-iquote ${JUCE_MODULES_DIR}/juce_events")
_zelk_juce_library(zelk_juce_core)

# The graphical modules' sources are added by hand: linking JUCE's module targets would
# compile the modules they depend on a second time.
add_library(zelk_juce STATIC)
foreach(module juce_graphics juce_gui_basics juce_gui_extra)
    target_compile_definitions(zelk_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
# juce_gui_basics from its changed copy, as juce_events above.
target_sources(zelk_juce PRIVATE
    ${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
    ${ZELK_JUCE_GUI_BASICS_SOURCE}
    ${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp)
target_compile_options(zelk_juce PRIVATE "SHELL:-iquote ${JUCE_MODULES_DIR}/juce_gui_basics")
# Debian's JUCE takes PNG and JPEG support from the system's libraries.
target_link_libraries(zelk_juce
    PUBLIC
        zelk_juce_core
        juce::pkgconfig_juce_graphics_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
_zelk_juce_library(zelk_juce)
