# Code generation faults of the compilers we build with, and what avoids them.

# GCC 12's basic-block (SLP) vectoriser, on at -O2 and -O3, drops the rounding of a pair of doubles to single
# precision and back when it handles them as one vector: (double)(float)x comes out as x. ZTUtility::screenSize
# returned 375.1 for 375.1f that way. That compiler builds without it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-fno-tree-slp-vectorize)
endif()
