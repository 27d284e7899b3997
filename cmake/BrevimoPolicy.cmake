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

# add_fuzz_target(NAME SOURCES... LIBS ...): a libFuzzer executable, built only with BREVIMO_FUZZ.
function(add_fuzz_target name)
    if(NOT BREVIMO_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE brevimo_policy ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
