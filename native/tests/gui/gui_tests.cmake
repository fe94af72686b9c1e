# Tests of the GTK host, run under a display (./dev test uses Xvfb).
#
# gui_page_tests is the real host serving a test page instead of the front
# end; gui_program_tests starts the shipped korvel-bootstrapper from outside.

pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)

set(KORVEL_GUI_TEST_HOME ${CMAKE_CURRENT_BINARY_DIR}/gui-home)
set(KORVEL_TEST_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/page)
file(MAKE_DIRECTORY ${KORVEL_GUI_TEST_HOME}/data ${KORVEL_GUI_TEST_HOME}/cache
     ${KORVEL_GUI_TEST_HOME}/config)

# The web view's profile goes to a scratch home; WebKitGTK and GTK keep
# allocations alive until exit that LeakSanitizer would report.
set(KORVEL_GUI_TEST_ENV
    "XDG_DATA_HOME=${KORVEL_GUI_TEST_HOME}/data"
    "XDG_CACHE_HOME=${KORVEL_GUI_TEST_HOME}/cache"
    "XDG_CONFIG_HOME=${KORVEL_GUI_TEST_HOME}/config"
    "ASAN_OPTIONS=detect_leaks=0")

add_executable(gui_page_tests
  ${CMAKE_CURRENT_LIST_DIR}/page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/embedded_files_test.cpp)
target_link_libraries(gui_page_tests PRIVATE korvel_gtk_host korvel_test_support GTest::gtest_main)
target_compile_definitions(gui_page_tests PRIVATE KORVEL_TEST_PAGE_DIR="${KORVEL_TEST_PAGE_DIR}")
korvel_embed_front_end(gui_page_tests ${KORVEL_TEST_PAGE_DIR} index.html page_test.js)
add_test(NAME gui_page_tests COMMAND gui_page_tests)
set_tests_properties(gui_page_tests PROPERTIES ENVIRONMENT "${KORVEL_GUI_TEST_ENV}")

add_executable(gui_program_tests ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp)
target_link_libraries(gui_program_tests PRIVATE GTest::gtest_main PkgConfig::X11)
add_dependencies(gui_program_tests korvel-bootstrapper)
add_test(NAME gui_program_tests COMMAND gui_program_tests)
set_tests_properties(gui_program_tests PROPERTIES ENVIRONMENT
                     "${KORVEL_GUI_TEST_ENV};KORVEL_GUI=$<TARGET_FILE:korvel-bootstrapper>")
