# The Windows installer, built with the program: NSIS packs what the zip holds (the install rules, run into a
# folder of the build's own) into varo-post-<version>-win64-setup.exe beside it (VARO_INSTALLER).
find_program(VARO_MAKENSIS makensis)
if(NOT VARO_MAKENSIS)
  message(FATAL_ERROR "makensis is missing: scripts/build-windows.sh installs what the Windows build needs")
endif()
set(installer_files ${CMAKE_BINARY_DIR}/installer/files)
set(installer_list ${CMAKE_BINARY_DIR}/installer/files.nsh)
set(script ${VARO_DIST_DIR}/windows/installer.nsi)
add_custom_command(OUTPUT ${VARO_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${installer_files}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${installer_files} --strip
  COMMAND ${CMAKE_COMMAND} -DFILES=${installer_files} -DOUT=${installer_list}
          -P ${CMAKE_CURRENT_LIST_DIR}/windows-installer-list.cmake
  COMMAND ${VARO_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DFILES=${installer_files}
          -DFILE_LIST=${installer_list} -DICON=${VARO_ASSETS_DIR}/app_icon.ico -DOUTFILE=${VARO_INSTALLER} ${script}
  DEPENDS varo-post varo-post-deploy ${script} ${CMAKE_CURRENT_LIST_DIR}/windows-installer-list.cmake
          ${VARO_ASSETS_DIR}/app_icon.ico
  COMMENT "Packing the program's folder into the installer ${VARO_INSTALLER}" VERBATIM)
add_custom_target(varo-post-installer ALL DEPENDS ${VARO_INSTALLER})
