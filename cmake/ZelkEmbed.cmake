# Compiles data files into a target: zelk_embed(target NAMESPACE ns FILES a.svg b.png) generates
# <ns>.h and <ns>.cpp with, per file, `const char* const <name>` (the bytes plus a terminating
# NUL, so texts can be used as C strings) and `const int <name>Size` (without the NUL), where
# <name> is the file name with every character that is not a letter or digit made "_".
function(zelk_embed target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
    set(header ${out_dir}/${ARG_NAMESPACE}.h)
    set(source ${out_dir}/${ARG_NAMESPACE}.cpp)
    add_custom_command(
        OUTPUT ${header} ${source}
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${ARG_NAMESPACE} -DHEADER=${header} -DSOURCE=${source}
                "-DFILES=${ARG_FILES}" -P ${ZELK_EMBED_SCRIPT}
        DEPENDS ${ARG_FILES} ${ZELK_EMBED_SCRIPT}
        COMMENT "Embedding ${ARG_NAMESPACE}"
        VERBATIM)
    target_sources(${target} PRIVATE ${source} ${header})
    target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

set(ZELK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZelkEmbedFiles.cmake)
