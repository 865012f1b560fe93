# The BLAS: Debian's single-threaded OpenBLAS by default, called through the
# reference Fortran interface.  Users with another BLAS select it with the
# usual BLA_VENDOR convention (-DBLA_VENDOR=Intel10_64lp_seq, ...).
#
# Defines the imported target rynsolve::blas.  The LAPACK inside OpenBLAS is
# linked only by the tests (as an oracle) and the benchmarks (as the peer),
# through rynsolve::lapack_oracle; the library itself calls no LAPACK routine.

if(DEFINED BLA_VENDOR AND NOT BLA_VENDOR STREQUAL "OpenBLAS")
  find_package(BLAS REQUIRED)
  add_library(rynsolve::blas INTERFACE IMPORTED)
  target_link_libraries(rynsolve::blas INTERFACE ${BLAS_LIBRARIES})
  set(RYNSOLVE_BLAS_DESCRIPTION "${BLA_VENDOR}: ${BLAS_LIBRARIES}")
else()
  find_package(PkgConfig REQUIRED)
  # Prefer the serial build's pkg-config file over whatever the system's
  # alternatives currently point at.
  set(_rs_serial_pc "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial/pkgconfig")
  if(EXISTS "${_rs_serial_pc}")
    set(ENV{PKG_CONFIG_PATH} "${_rs_serial_pc}:$ENV{PKG_CONFIG_PATH}")
  endif()
  pkg_check_modules(RS_OPENBLAS REQUIRED IMPORTED_TARGET openblas)
  add_library(rynsolve::blas INTERFACE IMPORTED)
  target_link_libraries(rynsolve::blas INTERFACE PkgConfig::RS_OPENBLAS)
  set(RYNSOLVE_BLAS_DESCRIPTION "OpenBLAS ${RS_OPENBLAS_VERSION} (${RS_OPENBLAS_LIBDIR})")
endif()
message(STATUS "rynsolve BLAS: ${RYNSOLVE_BLAS_DESCRIPTION}")

# LAPACK oracle for tests and benchmarks: OpenBLAS carries LAPACK.
if(NOT TARGET rynsolve::lapack_oracle)
  add_library(rynsolve::lapack_oracle INTERFACE IMPORTED)
  if(TARGET PkgConfig::RS_OPENBLAS)
    target_link_libraries(rynsolve::lapack_oracle INTERFACE PkgConfig::RS_OPENBLAS)
  else()
    find_package(LAPACK REQUIRED)
    target_link_libraries(rynsolve::lapack_oracle INTERFACE ${LAPACK_LIBRARIES})
  endif()
endif()
