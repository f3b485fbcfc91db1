# Warnings and, in a sanitizer build, the sanitizers: set on each target of
# this project rather than on the directory, so that nothing else inherits them.
#   phomat_target_flags(TARGET)
function(phomat_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PHOMAT_SANITIZE)
    # float-cast-overflow is not part of gcc's "undefined" group, and a NaN or
    # huge coordinate turned into an index is exactly the case to catch.
    set(_sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    target_compile_options(${target} PRIVATE ${_sanitizers} -fno-omit-frame-pointer)
    # Whatever links the static core needs the sanitizer runtimes too.
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      target_link_options(${target} INTERFACE ${_sanitizers})
    else()
      target_link_options(${target} PRIVATE ${_sanitizers})
    endif()
  endif()
endfunction()
