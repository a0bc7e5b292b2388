# The linker. GNU ld takes several seconds for each test program that links the large support libraries with a
# sanitizer, and half a minute for the application's library in a debug build; lld links the same in a fraction
# of that. ZT_LINKER chooses another (bfd, gold, mold); empty keeps the compiler's default.
set(ZT_LINKER "lld" CACHE STRING "Linker the compiler driver uses (-fuse-ld=), empty for the default")
if(ZT_LINKER)
  include(CheckLinkerFlag)
  string(MAKE_C_IDENTIFIER "ZT_LINKER_${ZT_LINKER}_WORKS" linker_check)
  check_linker_flag(CXX "-fuse-ld=${ZT_LINKER}" ${linker_check})
  if(${linker_check})
    add_link_options("-fuse-ld=${ZT_LINKER}")
    # GCC splits a function's rarely run code into a ".cold" part from -O2 on, and sometimes that part is left
    # empty: an unwind record of no length, at the address of the next function. lld (Debian 12 has 14) and mold put
    # that record into the unwinder's search table in place of the next function's own, and an exception thrown
    # there ends the program in std::terminate though a caller catches it (a -O3 build lost TOVTaskManager::create
    # that way). Without the split there are no empty parts; the test check_unwind_tables holds that.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND ZT_LINKER MATCHES "^(lld|mold)$")
      add_compile_options(-fno-reorder-blocks-and-partition)
    endif()
  else()
    message(WARNING "The compiler cannot link with ${ZT_LINKER}; the default linker is used")
  endif()
endif()
