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
  else()
    message(WARNING "The compiler cannot link with ${ZT_LINKER}; the default linker is used")
  endif()
endif()
