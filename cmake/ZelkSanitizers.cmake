# AddressSanitizer and UndefinedBehaviorSanitizer (ZELK_SANITIZE) instrument every target
# the project defines, except those marked ZELK_UNINSTRUMENTED (JUCE's modules, compiled
# once and plain, which keeps a clean build fast). Programs linking them still get the
# sanitizers' run-time. ThreadSanitizer (ZELK_TSAN) must see JUCE's own locks and atomics,
# so it instruments everything.
# The sanitized build is the test build: the project's code is compiled without optimisation
# (-O0 overrides the build type's level), which makes a clean build several times faster and
# keeps every report on the exact line.
set(ZELK_SANITIZE_COMPILE_OPTIONS -O0 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(ZELK_SANITIZE_LINK_OPTIONS -fsanitize=address,undefined)

if(ZELK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

function(_zelk_sanitize_targets_in directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(uninstrumented ${target} ZELK_UNINSTRUMENTED)
        if(uninstrumented OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        target_compile_options(${target} PRIVATE ${ZELK_SANITIZE_COMPILE_OPTIONS})
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            target_link_options(${target} PRIVATE ${ZELK_SANITIZE_LINK_OPTIONS})
        endif()
    endforeach()

    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        _zelk_sanitize_targets_in(${subdirectory})
    endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target exists.
function(zelk_sanitize_project_targets)
    if(ZELK_SANITIZE)
        _zelk_sanitize_targets_in(${CMAKE_SOURCE_DIR})
    endif()
endfunction()
