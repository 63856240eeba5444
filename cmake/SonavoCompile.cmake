# Project-wide warnings and sanitizers, applied through sonavo_options.
add_library(sonavo_options INTERFACE)
target_compile_options(sonavo_options INTERFACE -Wall -Wextra)
if(SONAVO_WERROR)
    target_compile_options(sonavo_options INTERFACE -Werror)
endif()
if(SONAVO_SANITIZE)
    target_compile_options(sonavo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(sonavo_options INTERFACE -fsanitize=address,undefined)
endif()
if(SONAVO_FUZZ_ONLY)
    # The libraries the fuzz targets link: coverage for libFuzzer, and the fuzzers' sanitizers.
    target_compile_options(sonavo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    target_link_options(sonavo_options INTERFACE -fsanitize=address,undefined)
endif()
if(SONAVO_TSAN)
    target_compile_options(sonavo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(sonavo_options INTERFACE -fsanitize=thread)
endif()
# The Release build is the one shipped: it gets the hardening Debian builds its packages with
# (checked buffer functions, stack protection, a read-only relocation table bound at start).
# The sanitizer builds go without: their run-times replace the same functions.
if(NOT SONAVO_SANITIZE AND NOT SONAVO_TSAN)
    include(CheckCXXCompilerFlag)
    set(hardening -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
        -Werror=format-security)
    # Only some processors have these.
    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "have${flag}" have)
        check_cxx_compiler_flag(${flag} ${have})
        if(${have})
            list(APPEND hardening ${flag})
        endif()
    endforeach()
    set(release "$<CONFIG:Release>")
    target_compile_options(sonavo_options INTERFACE "$<${release}:${hardening}>")
    target_link_options(sonavo_options INTERFACE "$<${release}:LINKER:-z,relro;LINKER:-z,now>")
endif()

# sonavo_library(NAME SOURCES...) makes one static library of a subsystem. Its public headers
# live in include/<folder>/ beside its sources and are the only ones it shows: a library sees
# its own and those of the libraries it links, nothing else of src/.
function(sonavo_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PRIVATE sonavo_options)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
endfunction()

# What every test runs with: no display, and the sound written to nowhere as fast as it mixes.
set(SONAVO_TEST_ENV
    "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=disk;SDL_DISKAUDIODELAY=0;SDL_DISKAUDIOFILE=/dev/null")

# sonavo_test(NAME SOURCES... LIBS libs... [RUNNER command...] [ENV var=value...]) makes one test
# executable registered with CTest, labelled with its folder's name (ctest -L selects a folder's
# tests whatever they are called), run through RUNNER when given; ENV entries override the
# common ones. Tests are named tst_<unit> after the unit they test, in tst_<unit>.cpp.
function(sonavo_test name)
    cmake_parse_arguments(T "" "" "LIBS;RUNNER;ENV" ${ARGN})
    add_executable(${name} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE sonavo_options ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${T_RUNNER} $<TARGET_FILE:${name}>)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_tests_properties(${name} PROPERTIES LABELS ${folder}
        ENVIRONMENT "${SONAVO_TEST_ENV};${T_ENV}")
endfunction()

# sonavo_add_subfolders() adds every folder below the current one that has a CMakeLists.txt,
# so a new test, benchmark, tool or picture folder needs no edit elsewhere.
function(sonavo_add_subfolders)
    file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${dirs})
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# sonavo_soundfont_test(NAME SUFFIX SOUNDFONT) runs the test NAME once more, as NAME_SUFFIX,
# with its MIDI played through SOUNDFONT. Where SOUNDFONT is missing the test skips what needs
# it, and CTest reports the run as skipped rather than passed.
function(sonavo_soundfont_test name suffix soundfont)
    add_test(NAME ${name}_${suffix} COMMAND ${name})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_tests_properties(${name}_${suffix} PROPERTIES LABELS ${folder}
        ENVIRONMENT "${SONAVO_TEST_ENV};SONAVO_TEST_SOUNDFONT=${soundfont}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
