# The program's Windows resources (icon, version information, application
# manifest), one template for windres and rc: packaging/windows/*.in,
# filled in from the project's version and identity.
function(mf_add_windows_resources target)
  set(MF_RC_ICON "${PROJECT_SOURCE_DIR}/assets/app.ico")
  set(out "${PROJECT_BINARY_DIR}/generated")
  set(MF_RC_MANIFEST "${out}/${target}.manifest")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(v "${PROJECT_VERSION_${part}}")
    if(v STREQUAL "")
      set(v 0)
    endif()
    list(APPEND numbers "${v}")
  endforeach()
  list(JOIN numbers "," MF_RC_VERSION_COMMAS)
  list(JOIN numbers "." MF_RC_VERSION_DOTS)
  # "Name <address>" gives the name.
  string(REGEX REPLACE " *<[^>]*> *$" "" MF_RC_COMPANY "${MF_PACKAGE_MAINTAINER}")
  set(MF_RC_DESCRIPTION "${PROJECT_DESCRIPTION}")
  # The build's year (SOURCE_DATE_EPOCH when set, for a reproducible build).
  string(TIMESTAMP year "%Y" UTC)
  set(MF_RC_COPYRIGHT "© ${year} ${MF_RC_COMPANY}")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/mirufona.manifest.in" "${MF_RC_MANIFEST}" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/mirufona.rc.in" "${out}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${out}/${target}.rc")
  set_property(SOURCE "${out}/${target}.rc" APPEND PROPERTY OBJECT_DEPENDS "${MF_RC_ICON}" "${MF_RC_MANIFEST}")
  if(MSVC)
    # The manifest comes from the resource; the linker adds none of its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
