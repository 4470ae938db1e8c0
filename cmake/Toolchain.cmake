# Faster builds where the tools are installed, and the sanitizers.

find_program(QDATA_CCACHE ccache)
if(QDATA_CCACHE)
  # With paths relative to the project, all checkouts on a machine share one cache.
  set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${QDATA_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold QDATA_HAS_MOLD)
if(QDATA_HAS_MOLD)
  # Each segment on pages of its own: otherwise mold 1.10 may start the read-only part after relocation (which
  # begins with a small thread-local section) on a page that is not mapped, and the program does not load.
  add_link_options(-fuse-ld=mold LINKER:-z,separate-loadable-segments)
endif()

if(QDATA_SANITIZE)
  add_compile_options(-fsanitize=${QDATA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QDATA_SANITIZE})
endif()
