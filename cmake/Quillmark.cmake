# Helpers shared by every folder: one static library per folder, one test
# executable per library, one benchmark program per bench source.

include(GNUInstallDirs)

macro(quillmark_find_dependencies)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Pdf DBus Network)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
  pkg_check_modules(SYSTEMD IMPORTED_TARGET libsystemd)
  pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
  if(QUILLMARK_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
  set(CMAKE_AUTOMOC OFF)
endmacro()

function(quillmark_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(QUILLMARK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quillmark_library(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [AUTOMOC])
function(quillmark_library target)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  quillmark_warnings(${target})
  if(QUILLMARK_CHECK_HEADERS)
    quillmark_check_headers(${target})
  endif()
endfunction()

# Every header of a library's folder must compile on its own, so that a file
# can include just what it uses in any order. Each header gets a generated
# translation unit that includes it and nothing else, compiled without
# optimisation or debug information because only the parse matters.
function(quillmark_check_headers target)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(header IN LISTS headers)
    set(unit "${PROJECT_BINARY_DIR}/header-check/${header}.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND units "${unit}")
  endforeach()
  # Compiled as the library's own sources are, with its private dependencies.
  add_library(${target}_headers OBJECT ${units})
  target_include_directories(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${target}_headers PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  add_dependencies(${target}_headers ${target})
  set_source_files_properties(${units} PROPERTIES COMPILE_OPTIONS "-O0;-g0")
  quillmark_warnings(${target}_headers)
endfunction()

# quillmark_test(<target> LABELS <label>... SOURCES ... DEPS ... [APPLICATION core|gui|widgets] [AUTOMOC]
#                [SCREEN <width>x<height>])
# The test main gives every test process private HOME and XDG folders and,
# unless the label is e2e, Qt's offscreen platform. SCREEN sizes an e2e
# test's display (1920x1080 without it).
function(quillmark_test target)
  cmake_parse_arguments(ARG "AUTOMOC;SERIAL" "APPLICATION;SCREEN" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_APPLICATION)
    set(ARG_APPLICATION core)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quillmark_test_main_${ARG_APPLICATION} ${ARG_DEPS}
                        GTest::gtest GTest::gmock)
  if(ARG_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  quillmark_warnings(${target})
  target_compile_definitions(${target} PRIVATE
    QUILLMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUILLMARK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Labels go on the folder (one test executable per folder): a list passed
  # through gtest_discover_tests' PROPERTIES would be split apart.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  set(properties TIMEOUT 300)
  if(ARG_SCREEN)
    list(APPEND properties ENVIRONMENT "QUILLMARK_TEST_SCREEN=${ARG_SCREEN}")
  endif()
  # Tests that load the whole machine on purpose run with no other test
  # beside them, whose timing they would otherwise upset.
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# quillmark_benchmark(<target> SOURCES ... DEPS ...)
function(quillmark_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quillmark_bench_main ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE
    QUILLMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  quillmark_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY QUILLMARK_BENCHMARKS ${target})
endfunction()

# The build lays the three programs out as application bundles, so the
# installation rules (helpers inside the application, Info.plist beside each
# executable) hold in the build tree as they do when installed:
#   build/Quillmark.app/Contents/{MacOS,Resources,Info.plist}
#   build/Quillmark.app/Contents/Library/Helpers/<Helper>.app/Contents/...
set(QUILLMARK_APP_BUNDLE "${PROJECT_BINARY_DIR}/Quillmark.app")
# Where the bundle is installed. Its programs and modules are installed as
# targets, so that "cmake --install --strip" strips them; the rest of the
# bundle is copied as it lies (app/shell).
set(QUILLMARK_INSTALLED_BUNDLE "${CMAKE_INSTALL_LIBDIR}/quillmark/Quillmark.app")

# quillmark_loadable_module(<target> CONSUMER <library> BUILD_PATH_DEFINE <name>
#                           SOURCES ... DEPS ...)
# Code of our own that <library> loads when a feature is first used (see
# platform/modules): lib<target>.so in the bundle's Frameworks folder, built
# whenever <library> is, which finds it in the build tree through <name>.
function(quillmark_loadable_module target)
  cmake_parse_arguments(ARG "" "CONSUMER;BUILD_PATH_DEFINE" "SOURCES;DEPS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY "${QUILLMARK_APP_BUNDLE}/Contents/Frameworks"
    CXX_VISIBILITY_PRESET hidden)
  quillmark_warnings(${target})
  target_compile_definitions(${ARG_CONSUMER} PRIVATE
    ${ARG_BUILD_PATH_DEFINE}="$<TARGET_FILE:${target}>")
  add_dependencies(${ARG_CONSUMER} ${target})
  install(TARGETS ${target} LIBRARY DESTINATION "${QUILLMARK_INSTALLED_BUNDLE}/Contents/Frameworks")
endfunction()

# quillmark_bundle_program(<target> <bundle name> SOURCES ... DEPS ...)
function(quillmark_bundle_program target bundle)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(bundle STREQUAL "Quillmark")
    set(inside "Contents")
  else()
    set(inside "Contents/Library/Helpers/${bundle}.app/Contents")
  endif()
  set(contents "${QUILLMARK_APP_BUNDLE}/${inside}")
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${bundle}
    RUNTIME_OUTPUT_DIRECTORY "${contents}/MacOS")
  quillmark_warnings(${target})
  configure_file("${PROJECT_SOURCE_DIR}/resources/bundles/${bundle}.Info.plist"
                 "${contents}/Info.plist" @ONLY)
  install(TARGETS ${target} RUNTIME DESTINATION "${QUILLMARK_INSTALLED_BUNDLE}/${inside}/MacOS")
endfunction()

# The application's resources (fonts, symbols, backdrop images, icons) copied into
# build/Quillmark.app/Contents/Resources at configure time, as the installed
# bundle holds them: Fonts/ and Symbols/ as folders, the images flat
# beside them, where the renderer looks them up by name. A changed or added
# file is copied again on the next build.
function(quillmark_bundle_resources)
  set(source "${PROJECT_SOURCE_DIR}/resources")
  set(target "${QUILLMARK_APP_BUNDLE}/Contents/Resources")
  foreach(folder Fonts Symbols)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${source}/${folder}" "${source}/${folder}/*")
    foreach(file IN LISTS files)
      configure_file("${source}/${folder}/${file}" "${target}/${folder}/${file}" COPYONLY)
    endforeach()
  endforeach()
  # The application icon, the menu-bar image and our other images lie flat
  # beside them too.
  file(GLOB flat CONFIGURE_DEPENDS "${source}/Backdrops/*.png" "${source}/Images/*.png")
  list(APPEND flat "${source}/Icons/AppIcon.icns" "${source}/Icons/MenuBarIconTemplate.svg")
  foreach(file IN LISTS flat)
    get_filename_component(name "${file}" NAME)
    configure_file("${file}" "${target}/${name}" COPYONLY)
  endforeach()
endfunction()

# Every library of a fuzzing build is instrumented for coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz targets link
# libFuzzer's main.
macro(quillmark_enable_fuzzing)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "Fuzz targets need clang: configure with CC=clang CXX=clang++")
  endif()
  set(QUILLMARK_SANITIZERS "-fsanitize=address,undefined -fno-sanitize-recover=undefined")
  string(APPEND CMAKE_C_FLAGS " -fsanitize=fuzzer-no-link ${QUILLMARK_SANITIZERS}")
  string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link ${QUILLMARK_SANITIZERS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${QUILLMARK_SANITIZERS}")
endmacro()

# quillmark_fuzzer(<name> SOURCES ... DEPS ...): the target fuzz_<name>, whose
# seed corpus is tests/fuzz/corpus/<name>.
function(quillmark_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  quillmark_warnings(fuzz_${name})
  set_property(GLOBAL APPEND PROPERTY QUILLMARK_FUZZERS fuzz_${name})
endfunction()
