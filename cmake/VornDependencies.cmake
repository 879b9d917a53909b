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

# Frame images: OpenImageIO built with OpenColorIO (Debian's is), which converts frames to sRGB.
# OpenImageIO lists /usr/include/opencv4, which libopenimageio-dev does not install; CMake then
# refuses to generate. Only the folders that exist are kept.
find_package(OpenImageIO 2.4 CONFIG REQUIRED)
get_target_property(_vorn_oiio_includes OpenImageIO::OpenImageIO INTERFACE_INCLUDE_DIRECTORIES)
set(_vorn_oiio_existing)
foreach(_dir IN LISTS _vorn_oiio_includes)
    if(EXISTS "${_dir}")
        list(APPEND _vorn_oiio_existing "${_dir}")
    endif()
endforeach()
set_target_properties(OpenImageIO::OpenImageIO PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_vorn_oiio_existing}")
if(NOT OpenImageIO_HAS_OpenColorIO)
    message(WARNING "OpenImageIO was built without OpenColorIO: only its built-in colour spaces convert frames")
endif()
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)

# Embedded Python: Debian's CPython, never whichever python3 comes first on PATH. Another
# interpreter there (a pyenv or virtualenv one) has its own module path, which lacks Debian's
# PySide2 and shiboken2, so the program would build against one Python and fail to import.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)   # pybind11's types are hidden; avoids visibility warnings
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(Python3_EXECUTABLE /usr/bin/python3.11 CACHE FILEPATH "Debian's interpreter")
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Embed)
find_package(pybind11 2.10 CONFIG REQUIRED)
# Shiboken2's config runs the old FindPythonInterp, which would otherwise pick the first python3.
set(PYTHON_EXECUTABLE ${Python3_EXECUTABLE} CACHE FILEPATH "" FORCE)
find_package(Shiboken2 5.15 CONFIG REQUIRED)
find_package(PySide2 5.15 CONFIG REQUIRED)
# PySide2::pyside2 carries PYSIDE_QML_SUPPORT=1, which makes pyside.h include QtQml (not installed).
set_target_properties(PySide2::pyside2 PROPERTIES INTERFACE_COMPILE_DEFINITIONS "")
# With the site module off, Debian's dist-packages (PySide2, shiboken2) must be added by hand.
execute_process(COMMAND ${Python3_EXECUTABLE} -c
    "import sysconfig; print(sysconfig.get_path('purelib', 'deb_system'))"
    OUTPUT_VARIABLE VORN_PY_DIST_PACKAGES OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.base_prefix)"
    OUTPUT_VARIABLE VORN_PY_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_target_property(VORN_PYSIDE_INCLUDE PySide2::pyside2 INTERFACE_INCLUDE_DIRECTORIES)
