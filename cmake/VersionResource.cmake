# kestrum_version_resource(TARGET FILE TYPE DESCRIPTION): on Windows, a version resource for the
# target's file FILE (TYPE VFT_DLL or VFT_APP), made from version.rc.in by mingw's windres.
function(kestrum_version_resource target file type description)
  if(NOT WIN32)
    return()
  endif()
  set(KESTRUM_RC_FILE ${file})
  set(KESTRUM_RC_NAME ${target})
  set(KESTRUM_RC_TYPE ${type})
  set(KESTRUM_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
