# Warnings for the project's own targets (JUCE's sources are compiled without them).
function(zelk_warnings target)
    # A test fixture in an unnamed namespace is fine in a batch of sources too.
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endfunction()
