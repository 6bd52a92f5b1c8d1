# Install step on Windows: Qt's deployment tool (or, without one, this
# script) copies the Qt libraries and
# plugins the installed program needs into its folder. Runs inside
# `cmake --install` and CPack, after the program itself was installed;
# MF_DEPLOY_EXE (relative to the prefix), MF_WINDEPLOYQT (empty for a Qt
# without it), MF_QT_PLUGINS, MF_OFFSCREEN_PLUGIN and MF_QT_TRANSLATION are
# set before.
set(mf_exe "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${MF_DEPLOY_EXE}")
if(NOT EXISTS "${mf_exe}")
  message(FATAL_ERROR "deploy: the program is not installed at ${mf_exe}")
endif()
message(STATUS "Deploying Qt beside ${mf_exe}")
# No Qt translations (but the one below), no Direct3D compiler or
# software OpenGL (a widgets program draws without them), and no compiler
# runtime installer (the install copies the runtime DLLs themselves).
if(MF_WINDEPLOYQT)
  execute_process(
    COMMAND "${MF_WINDEPLOYQT}" --no-translations --no-system-d3d-compiler --no-opengl-sw
            --no-compiler-runtime "${mf_exe}"
    RESULT_VARIABLE mf_rc)
  if(NOT mf_rc EQUAL 0)
    message(FATAL_ERROR "deploy: windeployqt failed (${mf_rc})")
  endif()
else()
  # A Qt without the deployment tool: the plugins that windeployqt would pick
  # for a widgets program, from the Qt prefix (the Qt DLLs themselves come
  # with the program's runtime dependencies).
  get_filename_component(mf_dir "${mf_exe}" DIRECTORY)
  foreach(mf_plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll
                    imageformats/qico.dll imageformats/qgif.dll)
    if(NOT EXISTS "${MF_QT_PLUGINS}/${mf_plugin}")
      message(FATAL_ERROR "deploy: ${MF_QT_PLUGINS}/${mf_plugin} is missing")
    endif()
    get_filename_component(mf_sub "${mf_plugin}" DIRECTORY)
    file(INSTALL "${MF_QT_PLUGINS}/${mf_plugin}" DESTINATION "${mf_dir}/${mf_sub}")
  endforeach()
endif()
# The self-check (--check) runs on the offscreen platform.
get_filename_component(mf_dir "${mf_exe}" DIRECTORY)
file(INSTALL "${MF_OFFSCREEN_PLUGIN}" DESTINATION "${mf_dir}/platforms")
# Qt's Japanese words, where the program looks for them; without them it
# still runs, with Qt's English button texts.
if(EXISTS "${MF_QT_TRANSLATION}")
  file(INSTALL "${MF_QT_TRANSLATION}" DESTINATION "${mf_dir}/translations")
else()
  message(WARNING "deploy: ${MF_QT_TRANSLATION} is missing; Qt's own words stay English")
endif()
