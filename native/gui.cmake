# The GTK/WebKitGTK host: the build-time embedder, the host library shared by
# the GUI program and its tests, and the GUI program itself.

pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# WebKitGTK's JavaScriptCore is built without RTTI and binds to the program's
# exported copies of libstdc++ template functions; with UBSan's vptr check in
# those copies it aborts when it releases a VM. Everything linked with the core
# (hence into a GUI program) goes without that one check.
if(KORVEL_SANITIZE)
  target_compile_options(korvel_core PUBLIC -fno-sanitize=vptr)
endif()

# The embedder: compresses front-end files into a generated table.
add_executable(korvel-embed tools/embed_front_end.cpp src/main/serving_rules.cpp)
target_include_directories(korvel-embed PRIVATE src)
target_link_libraries(korvel-embed PRIVATE PkgConfig::BROTLI)

# korvel_embed_front_end(<target> <base_dir> <file>...): compiles the given
# files (paths relative to <base_dir>, served as "/<file>") into <target> as
# its korvel::embedded_front_end() table.
function(korvel_embed_front_end target base_dir)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_front_end.cpp)
  set(inputs)
  foreach(file IN LISTS ARGN)
    list(APPEND inputs ${base_dir}/${file})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND korvel-embed ${out} ${base_dir} ${ARGN}
    DEPENDS korvel-embed ${inputs}
    COMMENT "Embedding the front end of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

korvel_embed_file(${GEN}/window_icon.cpp ${CMAKE_CURRENT_SOURCE_DIR}/icons/icon-16.png
                  korvel window_icon_png)

file(GLOB KORVEL_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/main/gtk_*.cpp)
add_library(korvel_gtk_host STATIC ${KORVEL_GTK_SOURCES} ${GEN}/window_icon.cpp)
target_link_libraries(korvel_gtk_host PUBLIC korvel_core PkgConfig::GTK PkgConfig::WEBKIT)

add_executable(korvel-bootstrapper src/main/gui_main.cpp)
target_link_libraries(korvel-bootstrapper PRIVATE korvel_gtk_host)
korvel_embed_front_end(korvel-bootstrapper ${PROJECT_SOURCE_DIR}/src
                       index.html app.js styles.css license.txt icon.png)
