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

# The shipped front end in the real host, walked end to end by an autopilot
# script against a scripted HTTPS release server.
set(KORVEL_WIZARD_PAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/wizard-page)
foreach(file app.js styles.css license.txt icon.png)
  configure_file(${PROJECT_SOURCE_DIR}/src/${file} ${KORVEL_WIZARD_PAGE_DIR}/${file} COPYONLY)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wizard/autopilot.js ${KORVEL_WIZARD_PAGE_DIR}/autopilot.js COPYONLY)
file(READ ${PROJECT_SOURCE_DIR}/src/index.html KORVEL_WIZARD_INDEX)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/index.html)
string(REPLACE "<script src=\"app.js\"></script>"
       "<script src=\"app.js\"></script><script src=\"autopilot.js\"></script>"
       KORVEL_WIZARD_INDEX "${KORVEL_WIZARD_INDEX}")
file(WRITE ${KORVEL_WIZARD_PAGE_DIR}/index.html "${KORVEL_WIZARD_INDEX}")

add_executable(wizard_e2e_host ${CMAKE_CURRENT_LIST_DIR}/wizard/wizard_host_main.cpp)
target_link_libraries(wizard_e2e_host PRIVATE korvel_gtk_host)
korvel_embed_front_end(wizard_e2e_host ${KORVEL_WIZARD_PAGE_DIR}
                       index.html app.js styles.css license.txt icon.png autopilot.js)

add_executable(gui_wizard_tests ${CMAKE_CURRENT_LIST_DIR}/wizard/wizard_e2e_test.cpp)
target_link_libraries(gui_wizard_tests PRIVATE korvel_test_support GTest::gtest_main)
add_dependencies(gui_wizard_tests wizard_e2e_host)
add_test(NAME gui_wizard_tests COMMAND gui_wizard_tests)
set_tests_properties(gui_wizard_tests PROPERTIES ENVIRONMENT
                     "ASAN_OPTIONS=detect_leaks=0;KORVEL_WIZARD_HOST=$<TARGET_FILE:wizard_e2e_host>")

# The shipped front end in the real host, with the release server and trust
# anchor on its command line and no autopilot: for capturing screenshots
# (capture_screenshots.sh) and for trying the wizard against a local server.
add_executable(gui_demo_host ${CMAKE_CURRENT_LIST_DIR}/wizard/wizard_host_main.cpp)
target_link_libraries(gui_demo_host PRIVATE korvel_gtk_host)
korvel_embed_front_end(gui_demo_host ${PROJECT_SOURCE_DIR}/src
                       index.html app.js styles.css license.txt icon.png)
