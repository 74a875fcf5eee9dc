# kvl_rom_identity(<rom> <sha256 var> <crc32 var>)
# The identity the program checks a ROM by: SHA-256 and CRC-32 (lower-case
# hexadecimal) of the ROM bytes after a 512-byte copier header, which a file
# 512 bytes over a multiple of 1 KiB carries, as the program's ROM image
# loader reads it. Fails the configuration when the file cannot be read.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(kvl_rom_identity rom sha_var crc_var)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c
      "import hashlib, sys, zlib\ndata = open(sys.argv[1], 'rb').read()\nif len(data) % 1024 == 512:\n    data = data[512:]\nprint(hashlib.sha256(data).hexdigest(), '%08x' % (zlib.crc32(data) & 0xFFFFFFFF))"
      "${rom}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^([0-9a-f]+) ([0-9a-f]+)$")
    message(FATAL_ERROR "Cannot read the ROM ${rom} to take its identity: ${err}")
  endif()
  set(${sha_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${crc_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

# kvl_declared_rom_identity(<rom or empty> <sha256 var> <crc32 var>)
# The expected identity a build declares: the given values, and for a build
# generated from a player's ROM (rom not empty) that ROM's own digest in
# place of each value not given. A given value that differs from the ROM's
# is kept, with a warning.
function(kvl_declared_rom_identity rom sha_var crc_var)
  set(sha "${${sha_var}}")
  set(crc "${${crc_var}}")
  if(NOT "${rom}" STREQUAL "" AND ("${sha}" STREQUAL "" OR "${crc}" STREQUAL ""))
    kvl_rom_identity("${rom}" own_sha own_crc)
    foreach(pair "sha;own_sha;KVL_ROM_SHA256" "crc;own_crc;KVL_ROM_CRC32")
      list(GET pair 0 v)
      list(GET pair 1 own)
      list(GET pair 2 name)
      if("${${v}}" STREQUAL "")
        set(${v} "${${own}}")
      else()
        string(TOLOWER "${${v}}" given)
        if(NOT given STREQUAL "${${own}}")
          message(WARNING "${name} (${${v}}) is not the identity of ${rom} (${${own}})")
        endif()
      endif()
    endforeach()
  endif()
  set(${sha_var} "${sha}" PARENT_SCOPE)
  set(${crc_var} "${crc}" PARENT_SCOPE)
endfunction()
