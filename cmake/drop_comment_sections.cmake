# Run by CPack once the programs are installed (and stripped) in its staging
# folder, before the package is made: removes the compilers' ".comment"
# sections, which strip keeps and Debian's own packaging tools remove.
find_program(VYP_OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  execute_process(COMMAND "${VYP_OBJCOPY}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy could not remove .comment from ${program}")
  endif()
endforeach()
