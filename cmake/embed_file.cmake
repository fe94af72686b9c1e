# korvel_embed_file(<out.cpp> <input> <namespace> <function>) generates a source
# defining `std::string_view <namespace>::<function>()` that returns the exact
# bytes of <input>. The source is regenerated when the input changes.
function(korvel_embed_file out input ns fn)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DNS=${ns} -DFN=${fn}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file_run.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file_run.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
endfunction()
