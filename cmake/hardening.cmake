# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on (hardening=+all): fortified C library calls, the stack
# protector, format checks, and relocations made read-only and bound at start
# (relro, bindnow). Every build takes them, so the tests run what the package
# holds; the optimisation and debug flags stay the build type's. Without
# dpkg-buildflags (not a Debian machine) nothing is added.
option(VYP_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(VYP_DPKG_BUILDFLAGS dpkg-buildflags)

if(VYP_HARDENING AND VYP_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "${VYP_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type chooses optimisation and debug information; the file
    # prefix map names dpkg-buildflags' own working folder.
    list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map=|fdebug-prefix-map=)")
    set(VYP_HARDENING_${kind} ${flags})
  endforeach()
  foreach(flag ${VYP_HARDENING_CPPFLAGS} ${VYP_HARDENING_CXXFLAGS})
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      # Fortified calls need optimisation: a Debug build (-O0) goes without.
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(${VYP_HARDENING_LDFLAGS})
  message(STATUS "Hardening: ${VYP_HARDENING_CPPFLAGS} ${VYP_HARDENING_CXXFLAGS} ${VYP_HARDENING_LDFLAGS}")
endif()
