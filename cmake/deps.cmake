# Third-party libraries, all from Debian packages (tools/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
find_package(pugixml REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBPSL REQUIRED IMPORTED_TARGET libpsl)
find_package(Boost 1.74 REQUIRED)

# cpp-httplib: Debian ships it as a compiled library plus header.
find_library(HTTPLIB_LIBRARY NAMES cpp-httplib)
add_library(vf_httplib INTERFACE)
target_compile_definitions(vf_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
if(HTTPLIB_LIBRARY)
  target_link_libraries(vf_httplib INTERFACE ${HTTPLIB_LIBRARY})
endif()
target_link_libraries(vf_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

# V8 10.2 from Debian's libnode 18, unpacked by tools/setup.sh into .deps/node18.
# Its include dir must come before any system Node headers (a different V8).
set(VF_NODE_PREFIX ${CMAKE_SOURCE_DIR}/.deps/node18 CACHE PATH "libnode 18 prefix")
set(VF_V8_INCLUDE ${VF_NODE_PREFIX}/usr/include/node)
set(VF_V8_LIBRARY ${VF_NODE_PREFIX}/usr/lib/x86_64-linux-gnu/libnode.so.108)
if(NOT EXISTS ${VF_V8_LIBRARY})
  message(FATAL_ERROR "libnode 18 not found in ${VF_NODE_PREFIX}: run tools/setup.sh")
endif()
add_library(vf_v8 SHARED IMPORTED)
set_target_properties(vf_v8 PROPERTIES IMPORTED_LOCATION ${VF_V8_LIBRARY}
  IMPORTED_NO_SONAME OFF)
# Only the build finds it there; installed programs take the system's libnode108.
set(CMAKE_BUILD_RPATH ${VF_NODE_PREFIX}/usr/lib/x86_64-linux-gnu)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg)
find_package(Qt6WebEngineWidgets QUIET)
find_package(Qt6Keychain QUIET)
