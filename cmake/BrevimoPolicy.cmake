# One interface target carries the language level, Qt's string policy and the warning set for every
# target of the project.
option(BREVIMO_WERROR "Treat compiler warnings as errors" OFF)
option(BREVIMO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (Clang)" OFF)
option(BREVIMO_FUZZ "Build the libFuzzer targets (Clang)" OFF)

add_library(brevimo_policy INTERFACE)
target_compile_features(brevimo_policy INTERFACE cxx_std_20)
target_compile_definitions(brevimo_policy INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_compile_options(brevimo_policy INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-qual -Wold-style-cast)
if(BREVIMO_WERROR)
    target_compile_options(brevimo_policy INTERFACE -Werror)
endif()

# Debian's hardening flags, as dpkg-buildflags gives them (stack protector, fortified C library calls,
# format checks; relro and immediate binding when linking), for every target of the builds that make the
# shipped executables. Only the hardening flags are taken: optimisation and debug data stay the build
# type's. The sanitizer and fuzz builds go without (their own checks replace the fortified calls).
if(NOT WIN32 AND NOT BREVIMO_SANITIZE AND NOT BREVIMO_FUZZ)
    find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
    set(_brevimo_hardening -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2)
    set(_brevimo_hardening_link -Wl,-z,relro -Wl,-z,now)
    if(DPKG_BUILDFLAGS_EXECUTABLE)
        set(_brevimo_hardening)
        set(_brevimo_hardening_link)
        foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                    ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
                            OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE)
            separate_arguments(_flags UNIX_COMMAND "${_flags}")
            foreach(flag IN LISTS _flags)
                if(kind STREQUAL "LDFLAGS" AND flag MATCHES "^-Wl,-z,")
                    list(APPEND _brevimo_hardening_link ${flag})
                elseif(flag MATCHES "^-fstack-|^-fcf-protection|^-D_FORTIFY_SOURCE=|^-Wformat|^-Werror=format")
                    list(APPEND _brevimo_hardening ${flag})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES _brevimo_hardening)
    endif()
    target_compile_options(brevimo_policy INTERFACE ${_brevimo_hardening})
    target_link_options(brevimo_policy INTERFACE ${_brevimo_hardening_link})
endif()

if(BREVIMO_SANITIZE OR BREVIMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "Sanitizer and fuzz builds need Clang (set CMAKE_CXX_COMPILER=clang++)")
    endif()
endif()

if(BREVIMO_SANITIZE)
    # Clang 14 cannot emit the "function" check's data for coroutine frames ("Cannot represent a
    # difference across sections"), so that one check of UBSan is left out.
    set(_brevimo_san -fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_compile_options(brevimo_policy INTERFACE ${_brevimo_san})
    target_link_options(brevimo_policy INTERFACE ${_brevimo_san})
endif()

if(BREVIMO_FUZZ)
    target_compile_options(brevimo_policy INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function)
    target_link_options(brevimo_policy INTERFACE -fsanitize=address,undefined)
endif()

# add_app_test(NAME LABEL SOURCES... [LIBS ...])
# Registers a Qt Test executable with CTest under the given label. Widgets render offscreen.
function(add_app_test name label)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE brevimo_policy brevimo_test_support Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS ${label}
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# add_fuzz_target(NAME CORPUS SOURCES... LIBS ...): a libFuzzer executable, built with BREVIMO_FUZZ and in
# the sanitizer build. There a test (label "fuzz") runs it once over every seed in CORPUS (-runs=0), so a
# seed that the readers no longer take, or that takes them too long, fails the build's tests.
function(add_fuzz_target name corpus)
    if(NOT BREVIMO_FUZZ AND NOT BREVIMO_SANITIZE)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE brevimo_policy ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(BREVIMO_SANITIZE AND BUILD_TESTING)
        add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 -timeout=10 -rss_limit_mb=2048 -max_len=300000 ${corpus})
        set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz TIMEOUT 600)
    endif()
endfunction()
