# The identity a build declares for the ROM it is generated from, run as a
# script: cmake -DSRC=<source tree> -DWORK=<scratch dir> -P rom_identity_test.cmake
cmake_minimum_required(VERSION 3.20)
include(${SRC}/cmake/rom_identity.cmake)

set(failures 0)
macro(expect_eq what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(SEND_ERROR "${what}: got '${got}', want '${want}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# The check value of CRC-32 and the SHA-256 of "123456789".
file(WRITE ${WORK}/check.sfc "123456789")
kvl_rom_identity(${WORK}/check.sfc sha crc)
expect_eq("sha256 of 123456789" "${sha}" "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225")
expect_eq("crc32 of 123456789" "${crc}" "cbf43926")

# A copier header (a file 512 bytes over a multiple of 1 KiB) is not part of
# the identity.
string(REPEAT "K" 2048 body)
string(REPEAT "H" 512 header)
file(WRITE ${WORK}/bare.sfc "${body}")
file(WRITE ${WORK}/headed.smc "${header}${body}")
kvl_rom_identity(${WORK}/bare.sfc bare_sha bare_crc)
kvl_rom_identity(${WORK}/headed.smc headed_sha headed_crc)
file(SHA256 ${WORK}/bare.sfc file_sha)
expect_eq("bare image" "${bare_sha}" "${file_sha}")
expect_eq("headed sha256" "${headed_sha}" "${bare_sha}")
expect_eq("headed crc32" "${headed_crc}" "${bare_crc}")

# What a build declares, by what it was given.
set(cases
  "generated from a ROM, nothing given|${WORK}/check.sfc|||15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225|cbf43926"
  "generated from a ROM, SHA-256 given|${WORK}/check.sfc|${bare_sha}||${bare_sha}|cbf43926"
  "generated from a ROM, CRC-32 given|${WORK}/check.sfc||0badf00d|15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225|0badf00d"
  "both given: the ROM is not read|${WORK}/missing.sfc|${bare_sha}|${bare_crc}|${bare_sha}|${bare_crc}"
  "the test image: nothing declared|||||"
)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 name)
  list(GET f 1 rom)
  list(GET f 2 KVL_ROM_SHA256)
  list(GET f 3 KVL_ROM_CRC32)
  list(GET f 4 want_sha)
  list(GET f 5 want_crc)
  kvl_declared_rom_identity("${rom}" KVL_ROM_SHA256 KVL_ROM_CRC32)
  expect_eq("${name}: sha256" "${KVL_ROM_SHA256}" "${want_sha}")
  expect_eq("${name}: crc32" "${KVL_ROM_CRC32}" "${want_crc}")
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} expectation(s) failed")
endif()
message(STATUS "rom identity: all cases passed")
