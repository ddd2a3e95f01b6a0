# Desktop integration files, the Windows resources and the CPack package of varo-post.
include(GNUInstallDirs)

set(VARO_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(VARO_ASSETS_DIR ${PROJECT_SOURCE_DIR}/assets)
# Must equal the name main.cpp gives QApplication::setDesktopFileName: desktops match windows to entries by it.
set(VARO_DESKTOP_ID example.varo.Post)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-deploy.cmake)
  set(rc ${VARO_DIST_DIR}/windows/varo-post.rc)
  target_sources(varo-post PRIVATE ${rc})
  # The resource script names the icon and the manifest by file name only.
  set_source_files_properties(${rc} TARGET_DIRECTORY varo-post PROPERTIES
    INCLUDE_DIRECTORIES "${VARO_ASSETS_DIR};${VARO_DIST_DIR}/windows"
    OBJECT_DEPENDS "${VARO_ASSETS_DIR}/app_icon.ico;${VARO_DIST_DIR}/windows/varo-post.manifest")
endif()

if(UNIX AND NOT APPLE)
  install(FILES ${VARO_DIST_DIR}/${VARO_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VARO_DIST_DIR}/${VARO_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${VARO_ASSETS_DIR}/app_icon_32.png DESTINATION ${icons}/32x32/apps RENAME varo-post.png)
  install(FILES ${VARO_ASSETS_DIR}/app_icon_64.png DESTINATION ${icons}/64x64/apps RENAME varo-post.png)
  install(FILES ${VARO_ASSETS_DIR}/app_icon.svg DESTINATION ${icons}/scalable/apps RENAME varo-post.svg)
  # The post file's type, drawn with the program's icon under the name the icon theme derives from the type.
  install(FILES ${VARO_DIST_DIR}/varo-post.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME varo-post.xml)
  set(post_icon application-x-varo-post)
  install(FILES ${VARO_ASSETS_DIR}/app_icon_32.png DESTINATION ${icons}/32x32/mimetypes RENAME ${post_icon}.png)
  install(FILES ${VARO_ASSETS_DIR}/app_icon_64.png DESTINATION ${icons}/64x64/mimetypes RENAME ${post_icon}.png)
  install(FILES ${VARO_ASSETS_DIR}/app_icon.svg DESTINATION ${icons}/scalable/mimetypes RENAME ${post_icon}.svg)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  # Installed straight into a prefix, the desktop's caches are brought up to date here; into a staging folder
  # (DESTDIR, as CPack does) they are left to the system's packaging, whose triggers run the same commands.
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      set(share "${CMAKE_INSTALL_PREFIX}/share")
      foreach(update "update-mime-database;${share}/mime" "update-desktop-database;-q;${share}/applications")
        list(GET update 0 name)
        unset(tool)
        find_program(tool ${name} NO_CACHE)
        if(NOT tool)
          message(STATUS "${name} is missing: post files open with the tool once the desktop's caches are updated")
          continue()
        endif()
        list(POP_FRONT update)
        execute_process(COMMAND ${tool} ${update} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
        if(NOT status EQUAL 0)
          message(WARNING "${name} failed (${status}): ${said}")
        elseif(said)
          message(STATUS "${name}: ${said}")
        endif()
      endforeach()
    endif()]])
endif()

set(CPACK_PACKAGE_NAME varo-post)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Varo摄影")
set(CPACK_PACKAGE_CONTACT "Varo team <dev@varo.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.varo.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Varo摄影_朋友圈生成器: mock-up of a friends-circle post as a phone screenshot")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A small window shows one post of a social app's friends-circle feed drawn like a phone screenshot. "
  "Its texts are edited in place, its pictures replaced from image files, and a double-click copies the whole post "
  "to the clipboard as a picture.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Library dependencies come from dpkg-shlibdeps; the CJK and emoji faces are looked up by name at run time, so no tool
# can see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-noto-color-emoji, qt6-translations-l10n")
# Qt's Wayland plugin: the tool runs natively where no X server (XWayland) is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
endif()
