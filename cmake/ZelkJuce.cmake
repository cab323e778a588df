# JUCE's modules compiled once into one position-independent static library that
# every target links. Targets include the module headers, e.g. <juce_core/juce_core.h>.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)

add_library(zelk_juce STATIC)
target_link_libraries(zelk_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)
# Debian's JUCE draws and reads images with the system's PNG and JPEG libraries, which only
# juce_add_gui_app links by itself; every program that links the library gets them.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(zelk_juce INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
target_compile_definitions(zelk_juce
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    INTERFACE
        $<TARGET_PROPERTY:zelk_juce,COMPILE_DEFINITIONS>)
target_include_directories(zelk_juce INTERFACE $<TARGET_PROPERTY:zelk_juce,INCLUDE_DIRECTORIES>)
# JUCE's large unity sources are built without debug information and at -O1: the
# build stays fast and nothing of the project's own code loses its symbols.
target_compile_options(zelk_juce PRIVATE -g0 -O1)
set_target_properties(zelk_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
