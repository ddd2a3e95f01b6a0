# Puts beside varo-post.exe what it needs to run on a Windows without Qt or MinGW: the Qt and MinGW DLLs, Qt's
# plugins, Qt's own translations, qt.conf, and the faces the post is drawn with; the build tree's folder runs as it
# is, and the install (the zip) holds the same files.
set(qt_prefix ${QT6_INSTALL_PREFIX})
set(mingw_runtime
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
  /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
set(qt_dlls ${qt_prefix}/bin/Qt6Core.dll ${qt_prefix}/bin/Qt6Gui.dll ${qt_prefix}/bin/Qt6Widgets.dll)
set(qt_plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll)
# Debian's package of the CJK face the post's texts name; its licence goes along. Not the colour emoji face: Qt
# 6.4 on Windows crashes drawing with it (post/font_configuration_windows.cpp).
set(faces /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
set(face_licences /usr/share/doc/fonts-wqy-microhei/copyright:wqy-microhei-copyright.txt)
# Qt's own words in the languages the tool speaks: English needs none, Chinese is simplified or traditional.
set(qt_catalogues /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm)

foreach(file IN LISTS mingw_runtime qt_dlls faces qt_catalogues)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: scripts/build-windows.sh installs and builds what the program needs")
  endif()
endforeach()

set(out $<TARGET_FILE_DIR:varo-post>)
set(commands)
# Written beside the program without their symbols and debug sections: Debian's MinGW runtime keeps them
# (libstdc++ alone is 23 MB with them, 2 MB without), and so does the Release build of Qt (a third of its size).
set(stripped_copies)
foreach(file IN LISTS mingw_runtime qt_dlls)
  get_filename_component(name ${file} NAME)
  list(APPEND commands COMMAND ${CMAKE_STRIP} -o ${out}/${name} ${file})
  list(APPEND stripped_copies ${out}/${name})
endforeach()
foreach(plugin IN LISTS qt_plugins)
  get_filename_component(dir ${plugin} DIRECTORY)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${dir}
                       COMMAND ${CMAKE_STRIP} -o ${out}/${plugin} ${qt_prefix}/plugins/${plugin})
endforeach()
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/fonts ${out}/translations)
foreach(file IN LISTS faces)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}/fonts/)
endforeach()
foreach(pair IN LISTS face_licences)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 from)
  list(GET pair 1 to)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${from} ${out}/fonts/${to})
endforeach()
foreach(file IN LISTS qt_catalogues)
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}/translations/)
endforeach()
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VARO_DIST_DIR}/windows/qt.conf ${out}/)
# A target of its own: the program is made in another folder of the build.
add_custom_target(varo-post-deploy ALL ${commands}
  COMMENT "Putting the DLLs, plugins, translations and faces beside varo-post.exe" VERBATIM)
add_dependencies(varo-post-deploy varo-post)

install(FILES ${stripped_copies} ${VARO_DIST_DIR}/windows/qt.conf DESTINATION .)
foreach(plugin IN LISTS qt_plugins)
  get_filename_component(dir ${plugin} DIRECTORY)
  install(FILES ${out}/${plugin} DESTINATION ${dir})
endforeach()
install(FILES ${faces} DESTINATION fonts)
foreach(pair IN LISTS face_licences)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 from)
  list(GET pair 1 to)
  install(FILES ${from} DESTINATION fonts RENAME ${to})
endforeach()
install(FILES ${qt_catalogues} DESTINATION translations)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
