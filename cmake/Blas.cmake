# The BLAS inside the library.
#
# Default: Debian's serial BLIS (libblis.a, position independent) linked
# into the library itself with every one of its symbols kept private:
#   - librynsolve.so links the archive with -Wl,--exclude-libs,ALL, so none
#     of BLIS's symbols is exported and the library's BLAS calls bind to its
#     own copy, whatever BLAS the host process has loaded;
#   - the static build that the tests link is one relocatable object made
#     with `ld -r` from the library objects and the archive, in which every
#     symbol BLIS defines is made local, so that the LAPACK oracle's BLAS in
#     the same test program (which defines the same dgemm_ etc.) and the
#     library's BLIS never meet.
# Serial BLIS starts no threads, reads no thread count from the environment
# and is safe to call from several threads at once.
#
# Another BLAS: -DBLA_VENDOR=<vendor> links that BLAS dynamically instead,
# through CMake's FindBLAS (-DBLA_VENDOR=OpenBLAS takes Debian's serial
# OpenBLAS through pkg-config).  It must be sequential (no threads of its
# own) and safe for concurrent calls from several threads.
# -DRYNSOLVE_BLIS_ARCHIVE=<path> picks another static BLIS 0.9 archive
# (with -DRYNSOLVE_BLIS_INCLUDE=<dir> for its blis.h); the serial package's
# archive is taken by its full path, never through the alternatives link.
#
# Defines:
#   RYNSOLVE_PRIVATE_BLAS     ON when BLIS is linked in privately
#   RYNSOLVE_BLIS_ARCHIVE     the archive (private BLAS only)
#   RYNSOLVE_BLIS_INCLUDE     the directory of its blis.h
#   RYNSOLVE_BLIS_WRAP_CPUID, RYNSOLVE_BLIS_WRAP_ENV
#                             the linker options (without -Wl,) that hand
#                             BLIS's processor query and environment lookup
#                             to the library (src/common/blas_kernel_set.h)
#   RYNSOLVE_BLAS_RUNPATH     run path of the library for an external
#                             OpenBLAS (its directory), else empty
#   rynsolve::blas            imported target of an external BLAS (empty
#                             for the private one)
#   rynsolve::lapack_oracle   the LAPACK of Debian's serial OpenBLAS, linked
#                             only by the tests (as an oracle) and the
#                             benchmarks (as the peer); the library itself
#                             calls no LAPACK routine.

find_package(PkgConfig REQUIRED)
# Prefer the serial OpenBLAS's pkg-config file over whatever the system's
# alternatives currently point at.
set(_rs_serial_pc "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial/pkgconfig")
if(EXISTS "${_rs_serial_pc}")
  set(ENV{PKG_CONFIG_PATH} "${_rs_serial_pc}:$ENV{PKG_CONFIG_PATH}")
endif()

add_library(rynsolve::blas INTERFACE IMPORTED)
if(DEFINED BLA_VENDOR AND NOT BLA_VENDOR STREQUAL "")
  set(RYNSOLVE_PRIVATE_BLAS OFF)
  if(BLA_VENDOR STREQUAL "OpenBLAS")
    pkg_check_modules(RS_OPENBLAS REQUIRED IMPORTED_TARGET openblas)
    target_link_libraries(rynsolve::blas INTERFACE PkgConfig::RS_OPENBLAS)
    # The library finds the OpenBLAS it was linked with by path: that build's
    # directory goes into its run path (RYNSOLVE_BLAS_RUNPATH), so that
    # libopenblas.so.0 is not taken from the system's alternatives, which
    # may name the threaded build.
    string(REGEX REPLACE "/$" "" RYNSOLVE_BLAS_RUNPATH "${RS_OPENBLAS_LIBDIR}")
    set(RYNSOLVE_BLAS_DESCRIPTION "external OpenBLAS ${RS_OPENBLAS_VERSION} (${RS_OPENBLAS_LIBDIR})")
  else()
    find_package(BLAS REQUIRED)
    target_link_libraries(rynsolve::blas INTERFACE ${BLAS_LIBRARIES})
    set(RYNSOLVE_BLAS_DESCRIPTION "external ${BLA_VENDOR}: ${BLAS_LIBRARIES}")
  endif()
else()
  set(RYNSOLVE_PRIVATE_BLAS ON)
  # The serial package's own archive, by its full path: the multiarch
  # directory's libblis.a is an alternatives link that may point at the
  # pthread or OpenMP build.  A cache entry holding that link (an earlier
  # configure's answer) is searched again.
  set(_rs_blis_serial_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/blis-serial)
  if(RYNSOLVE_BLIS_ARCHIVE STREQUAL "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libblis.a")
    unset(RYNSOLVE_BLIS_ARCHIVE CACHE)
  endif()
  find_library(RYNSOLVE_BLIS_ARCHIVE NAMES libblis.a PATHS ${_rs_blis_serial_dir} NO_DEFAULT_PATH
    DOC "Static serial BLIS archive linked privately into the library")
  if(NOT RYNSOLVE_BLIS_ARCHIVE)
    message(FATAL_ERROR "${_rs_blis_serial_dir}/libblis.a not found: install libblis-serial-dev "
                        "(scripts/setup.sh), set RYNSOLVE_BLIS_ARCHIVE, or choose another BLAS "
                        "with -DBLA_VENDOR=...")
  endif()
  # BLIS's public header, for the architecture ids and the calls the kernel
  # choice makes (src/common/blas_binding.cpp).
  find_path(RYNSOLVE_BLIS_INCLUDE blis.h
    PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/blis-serial NO_DEFAULT_PATH
    DOC "Directory of the blis.h that belongs to RYNSOLVE_BLIS_ARCHIVE")
  if(NOT RYNSOLVE_BLIS_INCLUDE)
    message(FATAL_ERROR "blis.h of the serial BLIS not found: install libblis-serial-dev, or set "
                        "RYNSOLVE_BLIS_INCLUDE to the directory of the archive's blis.h")
  endif()
  set(RYNSOLVE_BLAS_DESCRIPTION "private BLIS (${RYNSOLVE_BLIS_ARCHIVE})")
  # Every global symbol the archive defines, one per line: the list of
  # symbols made local in the static build.
  execute_process(COMMAND ${CMAKE_NM} --defined-only -g ${RYNSOLVE_BLIS_ARCHIVE}
    OUTPUT_VARIABLE _rs_blis_nm ERROR_QUIET RESULT_VARIABLE _rs_rc)
  if(NOT _rs_rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${RYNSOLVE_BLIS_ARCHIVE}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" _rs_entries "${_rs_blis_nm}")
  set(_rs_syms "")
  foreach(e ${_rs_entries})
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" s "${e}")
    string(APPEND _rs_syms "${s}\n")
  endforeach()
  set(RYNSOLVE_BLIS_SYMBOLS ${PROJECT_BINARY_DIR}/blis_symbols.txt)
  file(WRITE ${RYNSOLVE_BLIS_SYMBOLS} "${_rs_syms}")
  # The library chooses BLIS's kernels and keeps BLIS off the environment by
  # wrapping two of its functions at link time; the wrappers reach BLIS's
  # own calls only when another member of the archive calls them, and
  # the environment stays closed only when BLIS reads it nowhere else.  The
  # kernel sets the choice names must be in the archive.
  execute_process(COMMAND ${CMAKE_NM} -A ${RYNSOLVE_BLIS_ARCHIVE}
    OUTPUT_VARIABLE _rs_blis_nm_all ERROR_QUIET)
  set(_rs_missing "")
  foreach(need "T bli_cpuid_query_id" "U bli_cpuid_query_id" "T bli_env_get_var"
               "U bli_env_get_var" "T bli_init" "T bli_arch_query_id" "T bli_arch_string"
               "T bli_cntx_init_skx" "T bli_cntx_init_haswell" "T bli_cntx_init_generic")
    string(REPLACE " " " +" _rs_re "${need}")
    if(NOT _rs_blis_nm_all MATCHES "${_rs_re}\n")
      string(APPEND _rs_missing " '${need}'")
    endif()
  endforeach()
  string(REGEX MATCHALL "[^\n:]+\\.o: +U (getenv|secure_getenv|__secure_getenv|environ)\n"
         _rs_env_readers "${_rs_blis_nm_all}")
  foreach(r ${_rs_env_readers})
    string(REGEX REPLACE ": .*" "" _rs_member "${r}")
    if(NOT _rs_blis_nm_all MATCHES "${_rs_member}:[0-9a-f]+ T bli_env_get_var\n")
      string(APPEND _rs_missing " (${_rs_member} reads the environment outside bli_env_get_var)")
    endif()
  endforeach()
  if(_rs_missing)
    message(FATAL_ERROR "${RYNSOLVE_BLIS_ARCHIVE} cannot be linked privately: the library's "
                        "kernel choice and environment wrappers need BLIS 0.9's symbols, missing:"
                        "${_rs_missing}")
  endif()
  set(RYNSOLVE_BLIS_WRAP_ENV --wrap=bli_env_get_var)
  set(RYNSOLVE_BLIS_WRAP_CPUID --wrap=bli_cpuid_query_id)
endif()
message(STATUS "rynsolve BLAS: ${RYNSOLVE_BLAS_DESCRIPTION}")

# LAPACK oracle for tests and benchmarks: Debian's serial OpenBLAS carries
# LAPACK.
if(NOT TARGET rynsolve::lapack_oracle)
  add_library(rynsolve::lapack_oracle INTERFACE IMPORTED)
  if(NOT TARGET PkgConfig::RS_OPENBLAS)
    pkg_check_modules(RS_OPENBLAS IMPORTED_TARGET openblas)
  endif()
  if(TARGET PkgConfig::RS_OPENBLAS)
    target_link_libraries(rynsolve::lapack_oracle INTERFACE PkgConfig::RS_OPENBLAS)
  else()
    find_package(LAPACK REQUIRED)
    target_link_libraries(rynsolve::lapack_oracle INTERFACE ${LAPACK_LIBRARIES})
  endif()
endif()
