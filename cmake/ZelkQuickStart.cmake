# Linking of the programs and libraries that start often: zelkqel, which scripts call in loops,
# and the interface library, which every program using it loads. At each start the loader maps,
# relocates and touches what they link, so they keep only what they reach.
#   - --gc-sections drops the sections they never reach (every source is compiled with
#     -ffunction-sections -fdata-sections, see the top-level CMakeLists.txt): most of the
#     framework's modules.
#   - The framework's core asks for zlib, which neither of them reaches once the unreached
#     sections are gone; taken from the static archive, none of it remains, and the shared
#     zlib is no longer loaded at every start. Without the archive the shared one serves.
find_library(ZELK_ZLIB_ARCHIVE NAMES libz.a)
if(ZELK_ZLIB_ARCHIVE)
    # A folder holding only the archive, searched first by those two links: -lz finds it there.
    set(ZELK_ZLIB_ARCHIVE_DIR ${CMAKE_BINARY_DIR}/quick-start-libs)
    file(MAKE_DIRECTORY ${ZELK_ZLIB_ARCHIVE_DIR})
    file(CREATE_LINK ${ZELK_ZLIB_ARCHIVE} ${ZELK_ZLIB_ARCHIVE_DIR}/libz.a SYMBOLIC)
endif()

function(zelk_link_for_quick_start target)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
    # A link option, not a link directory: CMake would also write that folder into the
    # binary's run-time search path.
    if(ZELK_ZLIB_ARCHIVE_DIR)
        target_link_options(${target} PRIVATE -L${ZELK_ZLIB_ARCHIVE_DIR})
    endif()
endfunction()
