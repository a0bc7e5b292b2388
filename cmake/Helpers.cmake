# Warnings are errors in our own code.
#
# GCC 12 at -O3 (the Release build type) reports -Wrestrict, -Warray-bounds and -Wmaybe-uninitialized inside
# libstdc++'s own std::string, std::vector and std::variant code wherever ours inlines it; the reports are false
# (known bugs of that compiler's middle end), so in that one case these three are left out. Every other build,
# CI's included, keeps them.
function(zt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds -Wno-maybe-uninitialized>)
  endif()
endfunction()

# The tests' ctest labels, one a test: "unit" starts neither the reference server nor an X server nor a built program
# (the fast loop: ctest -L unit), "server" starts the reference server, "window" runs on an X server of its own
# (Xvfb) or runs a built program whole, with or without a reference server. "call" tests are "server" tests that run
# call members as processes of their own, each encoding and decoding pictures and sound: ctest counts each for four
# of its parallel slots, so that a loaded machine (a sanitizer's build above all) does not starve their media.
#   zt_test_labels(PREFIX server PATTERN... [call PATTERN...] [window PATTERN...])
# names, before the tree of PREFIX (zt_add_test_tree) is added, the tests of each label by gtest patterns ("Suite.*",
# or one test's full name where a suite mixes kinds); every other test of the tree is "unit". The patterns follow the
# tests from one folder of the tree to another. The "unit" tests run with ZT_TEST_LABEL=unit, under which the
# server's launcher and the virtual display abort, so a test that starts either fails there until it is named here.
function(zt_test_labels prefix)
  set(label "")
  foreach(arg ${ARGN})
    if(arg STREQUAL "server" OR arg STREQUAL "call" OR arg STREQUAL "window")
      set(label ${arg})
    elseif(label)
      set_property(GLOBAL APPEND PROPERTY zt_test_labels_${prefix}_${label} "${arg}")
    else()
      message(FATAL_ERROR "zt_test_labels: ${arg} comes before a label (server, call or window)")
    endif()
  endforeach()
endfunction()

# gtest_discover_tests by label. A case's value is left out of its name (NO_PRETTY_VALUES): printed, a struct is its
# bytes, heap addresses among them, so the name would change with every build.
function(zt_discover_tests program prefix)
  set(labelled "")
  foreach(label server call window)
    get_property(patterns GLOBAL PROPERTY zt_test_labels_${prefix}_${label})
    if(patterns)
      list(JOIN patterns ":" filter)
      if(label STREQUAL "call")
        set(properties LABELS server PROCESSORS 4)
      else()
        set(properties LABELS ${label})
      endif()
      gtest_discover_tests(${program} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES TEST_FILTER "${filter}"
                           PROPERTIES TIMEOUT 300 ${properties})
      list(APPEND labelled ${patterns})
    endif()
  endforeach()
  set(rest "*")
  if(labelled)
    list(JOIN labelled ":" labelled)
    set(rest "*-${labelled}")
  endif()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES TEST_FILTER "${rest}"
                       PROPERTIES TIMEOUT 300 LABELS unit ENVIRONMENT ZT_TEST_LABEL=unit)
endfunction()

# One GoogleTest executable per sub-folder of a tests/ tree (tests/<Area>/*.cpp -> <prefix>_<area>_tests).
# Sources in tests/support/ form a small library linked into each of them.
function(zt_add_test_tree dir prefix)
  set(libs ${ARGN})
  file(GLOB support_sources CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  set(support_target "")
  if(support_sources)
    set(support_target ${prefix}_test_support)
    add_library(${support_target} STATIC ${support_sources})
    target_include_directories(${support_target} PUBLIC ${dir})
    target_link_libraries(${support_target} PUBLIC ${libs} GTest::gtest GTest::gmock)
    zt_warnings(${support_target})
  endif()
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true ${dir}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      get_filename_component(area ${child} NAME)
      if(area STREQUAL "support" OR area STREQUAL "fixtures")
        continue()
      endif()
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${child}/*.cpp)
      if(NOT sources)
        continue()
      endif()
      string(TOLOWER ${area} area_lower)
      set(target ${prefix}_${area_lower}_tests)
      add_executable(${target} ${sources} ${PROJECT_SOURCE_DIR}/cmake/SanitizerSuppressions.cpp
                     ${PROJECT_SOURCE_DIR}/cmake/TestProgramSetup.cpp)
      target_include_directories(${target} PRIVATE ${dir})
      # cmake/TestProgramSetup.cpp is the program's main: it wires the layer of the tree's prefix before the tests.
      string(TOUPPER ${prefix} layer)
      target_link_libraries(${target} PRIVATE ${libs} ${support_target} GTest::gtest GTest::gmock)
      target_compile_definitions(${target} PRIVATE ZT_TEST_FIXTURES="${dir}/fixtures" ZT_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
                                 ZT_TEST_LAYER_${layer})
      zt_warnings(${target})
      zt_discover_tests(${target} ${prefix})
    endif()
  endforeach()
endfunction()
