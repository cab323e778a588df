# Warnings for the project's own targets (JUCE's sources are compiled without them).
function(zelk_warnings target)
    # A test fixture in an unnamed namespace is fine in a batch of sources too. GCC 12 takes the
    # framework's listener list, whose iterator links itself into the list while it runs, for a
    # dangling pointer once it is inlined into our code, whatever folder its header is in.
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>
                                             $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()
