# Third-party packages, all from Debian. Each workaround below answers a packaging fault.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Sql Concurrent Test)

# Qt5::Test puts the absolute build folder into every test as a define, which defeats the
# compiler cache across checkouts; only QFINDTESTDATA uses it.
get_target_property(_vorn_test_defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(_vorn_test_defs)
    list(FILTER _vorn_test_defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR")
    set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_vorn_test_defs}")
endif()

find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
